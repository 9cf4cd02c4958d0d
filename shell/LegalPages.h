#pragma once

#include "records/LegalDocumentKind.h"

#include <QWidget>

class QAbstractButton;

// One of the four read-only legal pages (privacy policy, terms of use, service disclaimer, content and
// takedown contact), with its title bar, header, sections and a help card.
class LegalDocumentPage : public QWidget {
    Q_OBJECT
public:
    explicit LegalDocumentPage(records::LegalDocumentKind kind, QWidget* parent = nullptr);
    records::LegalDocumentKind kind() const { return kind_; }

private:
    records::LegalDocumentKind kind_;
};

// Pushes a legal page for kind on the page stack that holds context; nothing is awaited.
void openLegalDocument(QWidget* context, records::LegalDocumentKind kind);

// The four links to the legal pages, start-aligned in a wrapping row; compact uses the small body text.
class LegalFooterLinks : public QWidget {
    Q_OBJECT
public:
    explicit LegalFooterLinks(bool compact, QWidget* parent = nullptr);
    // The link that opens kind.
    QAbstractButton* link(records::LegalDocumentKind kind) const;
};

// The cookie and storage notice with the compact legal links under it; compact uses tighter spacing.
class CookieNoticeCard : public QWidget {
    Q_OBJECT
public:
    explicit CookieNoticeCard(bool compact, QWidget* parent = nullptr);
};
