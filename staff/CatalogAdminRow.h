#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

// A row of an entry's texts and the pieces that act on it (icon buttons, chips): the pieces at the right
// end while the texts keep at least leastTextWidth beside them, else on a line of their own under the
// texts, from the left; a piece is never squeezed.
class CatalogAdminRow : public QWidget {
    Q_OBJECT
public:
    CatalogAdminRow(QWidget* texts, const QList<QWidget*>& pieces, int leastTextWidth,
                    QWidget* parent = nullptr);

    bool piecesBeside() const { return beside_; }

private:
    void arrange(int width);

    QBoxLayout* layout_ = nullptr;
    QWidget* pieces_ = nullptr;
    int leastTextWidth_;
    bool beside_ = true;
};
