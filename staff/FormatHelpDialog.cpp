#include "staff/FormatHelpDialog.h"

#include "store/Formatting.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

namespace {

// The card's padding on each side.
constexpr int cardPadding = 24;
// Room between the example's border and its text.
constexpr int examplePadding = 10;

// The example's lines unwrapped, exactly as tall as they are, with a sideways scroll bar below them when
// the box is narrower than its longest line.
class ExampleBox : public QPlainTextEdit {
public:
    explicit ExampleBox(const QString& text) {
        setObjectName(QStringLiteral("formatExample"));
        // One border width whatever the focus: the box's height counts it.
        setStyleSheet(QStringLiteral("#formatExample { background: %1; border: 1px solid %2; "
                                     "border-radius: 12px; padding: 0px; }"
                                     "#formatExample:focus { border-color: %3; }")
                          .arg(ui::palette::neutralCard.name(), ui::palette::cardBorder.name(),
                               ui::palette::seed.name()));
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(12);
        setFont(fixed);
        document()->setDocumentMargin(examplePadding);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setPlainText(text);
        setReadOnly(true);
        // Staff copy the example out of it.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QFontMetricsF metrics(font());
        qreal widest = 0;
        // Each block is one line; its rectangle is the laid-out line's (the last one's holds the margin
        // below the text). The box counts a line as shown when a pixel is left below it.
        qreal tall = document()->documentMargin() + 1;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            widest = std::max(widest, metrics.horizontalAdvance(block.text()));
            tall += blockBoundingRect(block).height();
        }
        const int frame = 2 * frameWidth();
        // The caret's pixel and rounding count as width too: a scroll bar reserved in vain costs a gap.
        const bool sideways = std::ceil(widest + 2 * document()->documentMargin()) + 2 > width - frame;
        const int bar = sideways ? horizontalScrollBar()->sizeHint().height() : 0;
        return int(std::ceil(tall)) + frame + bar;
    }
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override {
        return {QPlainTextEdit::minimumSizeHint().width(), heightForWidth(width())};
    }
};

} // namespace

FormatHelpDialog::FormatHelpDialog(const QString& title, const QString& intro, const QString& example,
                                   int preferredWidth, QWidget* parent)
    : ui::Dialog(title, parent) {
    intro_ = ui::textLabel(intro, ui::TextStyle::bodyMedium, 400, ui::palette::ink);
    intro_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    intro_->setCursor(Qt::IBeamCursor);
    example_ = new ExampleBox(example);
    const auto cardWidthFor = [preferredWidth](int windowWidth) {
        return int(responsiveDialogWidth(QSizeF(windowWidth, 0), preferredWidth));
    };
    const int windowWidth = parent ? parent->window()->width() : 1280;
    setContent(ui::scrollingContent(ui::columnOf({intro_, example_}, 8),
                                    cardWidthFor(windowWidth) - 2 * cardPadding));
    followWindowWidth(windowWidth, cardWidthFor);
    addAction(
        QStringLiteral("Close"), [this] { finish(); }, true);
}

QCoro::Task<void> FormatHelpDialog::open(QWidget* context, FormatHelpDialog* dialog) {
    co_await ui::showDialog(context, dialog);
}
