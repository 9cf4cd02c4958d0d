#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {
class SegmentedControl;
}

// The fourth page of narrow windows: a segmented control over the pages the bottom bar has no room
// for (Consults, Ops, Team for the main administrator only, Catalogue), and the chosen page below it.
// Only the chosen page exists; it starts at Consults.
class StaffMoreTab : public QWidget {
    Q_OBJECT
public:
    StaffMoreTab(bool mainAdmin, QString email, QWidget* parent = nullptr);

    // The segment values: Team only for the main administrator, so Catalogue is 3 for them, else 2.
    static constexpr int consultsSegment = 0;
    static constexpr int opsSegment = 1;
    static constexpr int teamSegment = 2;
    int catalogueSegment() const { return mainAdmin_ ? 3 : 2; }

    // Stores the value and shows its page (Consults when the value has none).
    void choose(int value);
    int selectedValue() const { return value_; }
    int shownValue() const;
    ui::SegmentedControl* segments() const { return segments_; }
    QWidget* page() const { return page_; }

private:
    int pageCount() const { return mainAdmin_ ? 4 : 3; }
    void showPage();
    QWidget* buildPage(int value);

    bool mainAdmin_;
    QString email_;
    int value_ = 0;
    int builtValue_ = -1;
    ui::SegmentedControl* segments_ = nullptr;
    QPointer<QWidget> page_;
};
