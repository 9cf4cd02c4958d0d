#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace records {

// A set of texts that keeps the order in which they were first added (stored as a list).
class OrderedTextSet {
public:
    OrderedTextSet() = default;
    OrderedTextSet(std::initializer_list<QString> texts) {
        for (const QString& text : texts)
            insert(text);
    }

    // False when the text was already there (its place stays).
    bool insert(const QString& text) {
        if (lookup_.contains(text))
            return false;
        lookup_.insert(text);
        order_.append(text);
        return true;
    }
    bool remove(const QString& text) {
        if (!lookup_.remove(text))
            return false;
        order_.removeOne(text);
        return true;
    }
    bool contains(const QString& text) const { return lookup_.contains(text); }
    void clear() {
        order_.clear();
        lookup_.clear();
    }

    qsizetype size() const { return order_.size(); }
    bool isEmpty() const { return order_.isEmpty(); }
    const QStringList& values() const { return order_; }
    auto begin() const { return order_.cbegin(); }
    auto end() const { return order_.cend(); }

    // Same texts in the same order.
    bool operator==(const OrderedTextSet& other) const { return order_ == other.order_; }

private:
    QStringList order_;
    QSet<QString> lookup_;
};

} // namespace records
