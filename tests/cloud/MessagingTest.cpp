/*
 * Opens a backend on a temporary folder and checks that its messaging reports no support and no
 * token, yet deletes without throwing.
 */
#include "TempDataDir.h"

#include "cloud/Messaging.h"

using namespace cloud;

TEST(Messaging, TheDesktopHasNoTokenAndDeletingSucceeds) {
    TempDataDir folder;
    auto backend = folder.openChecked();
    Messaging& messaging = backend->messaging();
    EXPECT_FALSE(messaging.isSupported());
    EXPECT_EQ(await(messaging.getToken()), std::nullopt);
    EXPECT_NO_THROW(await(messaging.deleteToken()));
}
