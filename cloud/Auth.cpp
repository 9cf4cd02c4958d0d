/*
 * Builds the authenticator set-up address by handing the secret key to Totp::setupUrl.
 */
#include "Auth.h"

#include "Totp.h"

namespace cloud {

QString TotpSecret::generateQrCodeUrl(const QString& accountName, const QString& issuer) const {
    return Totp::setupUrl(secretKey, accountName, issuer);
}

} // namespace cloud
