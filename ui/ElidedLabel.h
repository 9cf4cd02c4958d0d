#pragma once

#include "ui/RecentMeasures.h"

#include <QLabel>
#include <QStringList>

namespace ui {

// A plain-text label that wraps at word boundaries and cuts its text with an ellipsis after a number of
// lines (no limit when the number is 0). Its size hint is the text on one line, so it is as wide as its
// text until squeezed; heightForWidth answers the height of the lines it shows at that width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, int maxLines = 1, QWidget* parent = nullptr);

    int maxLines() const { return maxLines_; }
    void setMaxLines(int maxLines);
    // Line height as a factor of the font's line spacing (1 = the font's own).
    void setLineHeight(double factor);

    // The lines shown at a width, the last one cut with an ellipsis when the text does not fit.
    QStringList linesForWidth(int width) const;
    // Whether the text is cut at the current width.
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A cut text shows whole in its tooltip.
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layoutLines(int width, bool* elided) const;
    QStringList cutLines(const QString& content, int width, bool* elided) const;
    int lineStep() const;

    int maxLines_ = 1;
    double lineHeight_ = 1.0;
    struct LaidKey {
        QString text;
        QFont font;
        int width = 0;
        int maxLines = 0;
        bool operator==(const LaidKey&) const = default;
    };
    struct Laid {
        QStringList lines;
        bool elided = false;
    };
    mutable RecentMeasures<LaidKey, Laid> laid_;
    // The width of the widest paragraph on one line, for the text and font it was measured with.
    struct MeasuredKey {
        QString text;
        QFont font;
        bool operator==(const MeasuredKey&) const = default;
    };
    struct Measured {
        qreal width = 0;
        bool oneParagraph = true;
    };
    const Measured& measured() const;
    mutable RecentMeasures<MeasuredKey, Measured, 1> measured_;
};

} // namespace ui
