#include "cloud/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Feeds the bytes to the request decoder, which reads the typed arguments of the operation too. A refusal
// is a CloudError; anything else thrown, a crash or a sanitizer report is a finding. A request that decodes
// must encode again, and its encoding must come back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    cloud::Request request;
    try {
        request = cloud::decodeRequest(message);
    } catch (const cloud::CloudError&) {
        return 0;
    }
    const QByteArray encoded = cloud::encodeRequest(request);
    if (cloud::encodeRequest(cloud::decodeRequest(encoded)) != encoded)
        std::abort();
    return 0;
}
