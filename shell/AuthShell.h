#pragma once

#include "ui/Theme.h"

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QPushButton;

// The frame of the sign-in and registration pages: a scrolling, centred column with the way back to the
// page beneath and a white card that holds the page title and the page's own content.
class AuthShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 760;

    AuthShell(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QString title() const;
    QPushButton* backButton() const { return back_; }
    // The white card (inside its entrance effect).
    QWidget* card() const { return card_; }

    // True while view exists on its page stack and is not on its way out (a page being closed or replaced
    // still exists during its transition); a view outside any stack counts as shown.
    static bool isShown(const QWidget* view);

    // The sentence a failed sign-in or registration shows: the fixed sentence of an account error code,
    // else the error's own text.
    static QString failureSentence(const std::exception_ptr& failure);

    // A small rounded caption on a tinted background.
    static QLabel* pill(const QString& text, const QColor& background = ui::palette::calm,
                        const QColor& foreground = ui::palette::seed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QPushButton* back_ = nullptr;
    QWidget* card_ = nullptr;
};

// Lays its items out left to right and starts a new line where the next item would not fit, so that rows
// of links and chips wrap on narrow windows instead of being cut.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(int horizontalSpacing = 8, int verticalSpacing = 8, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};
