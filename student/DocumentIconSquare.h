#pragma once

#include <QWidget>

// A document's icon on a rounded square in the colours documentVisualForName gives its name; a checked
// square wears a small teal badge with a white check mark over its bottom-right corner.
class DocumentIconSquare : public QWidget {
    Q_OBJECT
public:
    DocumentIconSquare(const QString& documentName, int side, int iconPixels, QWidget* parent = nullptr);

    void setDocumentName(const QString& documentName);
    void setChecked(bool checked);
    bool isChecked() const { return checked_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int badgeSide = 18;
    // How far the badge reaches past the square.
    static constexpr int badgeOverhang = 4;

    QString name_;
    int side_;
    int iconPixels_;
    bool checked_ = false;
};
