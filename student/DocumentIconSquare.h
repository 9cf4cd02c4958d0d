#pragma once

#include <QWidget>

class QPainter;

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

    // How far the check badge reaches past the square; a square's widget keeps room for it.
    static constexpr int badgeOverhang = 4;
    // Paints the square of a document's name in square (its badge too when checked): what the widget
    // draws, also for lists that paint documents themselves.
    static void paint(QPainter& painter, const QRectF& square, const QString& documentName, int iconPixels,
                      bool checked = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int badgeSide = 18;

    QString name_;
    int side_;
    int iconPixels_;
    bool checked_ = false;
};
