#pragma once

#include <QWidget>

// What stands in for a student page that is not built yet: the page's title, and below it what must not
// go missing meanwhile (none, or the sign-out of the profile page).
class StudentPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit StudentPlaceholderPage(const QString& title, QWidget* below = nullptr,
                                    QWidget* parent = nullptr);
    const QString& title() const { return title_; }

private:
    QString title_;
};
