/*
 * Judges a picked file in two passes, reading it only between them.
 */
#include "shell/PickedUpload.h"

PickedUpload readPickedUpload(const ui::PickedFile& picked) {
    PickedUpload upload{assessDocumentUploadOfSize(picked.name, picked.size), std::nullopt};
    if (!upload.assessment.accepted)
        return upload;
    if (picked.read)
        upload.bytes = picked.read(maxStudentUploadBytes);
    upload.assessment = assessDocumentUpload(picked.name, upload.bytes);
    // Refused content is dropped, so bytes are kept only with an accepted assessment.
    if (!upload.assessment.accepted)
        upload.bytes.reset();
    return upload;
}
