#pragma once

#include "shell/InfoChip.h"

// The published state of a catalogue entry: "Published" on pale green, or "Draft" on pale peach.
class PublishChip : public InfoChip {
    Q_OBJECT
public:
    static inline const QColor publishedTone{0xE2, 0xF2, 0xE6};
    static inline const QColor draftTone{0xFC, 0xE8, 0xD8};

    explicit PublishChip(bool published, QWidget* parent = nullptr);

    void setPublished(bool published);
    bool isPublished() const { return published_; }

private:
    bool published_ = false;
};
