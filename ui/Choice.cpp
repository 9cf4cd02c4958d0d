/*
 * Shows a titled drop-down and keeps the chosen value apart from the box that displays it. The
 * setters store the new options, value or display rule and call fill(), which makes the box match.
 * In the other direction the box's signals write its entry back to the value, and only an
 * activated entry is announced. Options and value can be set in either order: a value b set first
 * is kept, and selected once the options a, b and c arrive.
 */
#include "ui/Choice.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr int iconSize = 20;

// The box with the theme's own arrow glyph at its right end.
class ChoiceBox : public QComboBox {
public:
    explicit ChoiceBox(QWidget* parent)
        : QComboBox(parent) {
        arrow_ = iconLabel(icons::expand_more, 22, palette::mutedInk, this);
        // Clicks on the glyph fall through to the box and open its list.
        arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        const QSize glyph = arrow_->sizeHint();
        arrow_->setGeometry(width() - glyph.width() - 10, (height() - glyph.height()) / 2, glyph.width(),
                            glyph.height());
    }

private:
    QLabel* arrow_ = nullptr;
};

} // namespace

Choice::Choice(const QString& label, Icon icon, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!label.isEmpty()) {
        label_ = textLabel(label, TextStyle::labelLarge, 600);
        column->addWidget(label_);
    }
    box_ = new ChoiceBox(this);
    box_->setObjectName(QStringLiteral("themedChoice"));
    box_->setAccessibleName(label);
    // The width hint follows the eight characters set below, not the longest option, so a long
    // text cannot widen the page.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(8);
    box_->setFixedHeight(44);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With an icon the padding is 16 + 20 = 36 px: the glyph starts at 12 and takes 20, which
    // leaves a gap of 4.
    const int leftPadding = icon.isNull() ? 12 : 16 + iconSize;
    box_->setStyleSheet(
        QStringLiteral("#themedChoice { background: white; border: 1px solid %1; border-radius: 12px; "
                       "padding: 8px 12px 8px %4px; }"
                       "#themedChoice:hover { border-color: %2; }"
                       "#themedChoice:focus { border: 2px solid %3; }"
                       "#themedChoice:disabled { color: %5; }"
                       "#themedChoice::drop-down { border: none; width: 36px; }")
            .arg(palette::cardBorder.name(), palette::mutedInk.name(), palette::seed.name())
            .arg(leftPadding)
            .arg(withOpacity(palette::ink, 0.38).name(QColor::HexArgb)));
    if (!icon.isNull()) {
        QLabel* glyph = iconLabel(icon, iconSize, palette::seed, box_);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->move(12, (box_->height() - glyph->sizeHint().height()) / 2);
    }
    column->addWidget(box_);
    // The box's own changes (keys, a test's setCurrentIndex) reach the value; fill() changes it quietly.
    connect(box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that nothing is selected; the value stays as it was.
        if (index >= 0)
            value_ = box_->itemData(index).toString();
    });
    connect(box_, &QComboBox::activated, this, [this](int index) {
        // With options a and b and the kept value x, the box lists x, a, b. Picking b sets the
        // value first, so fill() drops x and finds b at index 1 of the shorter list.
        value_ = box_->itemData(index).toString();
        // A kept entry goes once the user has picked one of the options.
        fill();
        Q_EMIT chosen(value_);
    });
}

QString Choice::label() const {
    return label_ ? label_->text() : QString();
}

void Choice::setOptions(const QList<Option>& options) {
    if (options == options_)
        return;
    options_ = options;
    fill();
}

void Choice::setOptions(const QStringList& options) {
    QList<Option> list;
    list.reserve(options.size());
    for (const QString& option : options)
        list.append({option, option});
    setOptions(list);
}

void Choice::setValue(const QString& value) {
    if (value == value_ && box_->count() > 0)
        return;
    value_ = value;
    fill();
}

void Choice::setOutsideValueShown(bool shown) {
    if (shown == outsideShown_)
        return;
    outsideShown_ = shown;
    fill();
}

void Choice::fill() {
    QList<Option> shown = options_;
    const bool outside = std::none_of(options_.cbegin(), options_.cend(),
                                      [this](const Option& option) { return option.value == value_; });
    if (outside && outsideShown_ && !value_.isEmpty())
        shown.prepend({value_, value_});
    // Without this, the first item added to a cleared box would become current, and its signal
    // would overwrite value_ with the first option.
    const QSignalBlocker quiet(box_);
    bool same = box_->count() == shown.size();
    for (int i = 0; same && i < shown.size(); ++i)
        same = box_->itemText(i) == shown[i].text && box_->itemData(i).toString() == shown[i].value;
    if (!same) {
        box_->clear();
        for (const Option& option : shown)
            box_->addItem(option.text, option.value);
    }
    if (outside && !outsideShown_) {
        // The kept value stays the value; the box shows nothing chosen.
        box_->setCurrentIndex(-1);
        return;
    }
    // findData() gives -1 for an empty value that no option has, and the first entry is taken
    // instead. A box without entries stays at -1 and value_ is kept.
    box_->setCurrentIndex(std::max(0, box_->findData(value_)));
    // With no value yet, the value is the entry shown.
    if (box_->currentIndex() >= 0)
        value_ = box_->currentData().toString();
}

} // namespace ui
