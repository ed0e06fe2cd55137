// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextDocument.h"

#include <QSizeF>
#include <QStringList>
#include <QWidget>

class NoteManager;
class QPrinter;

// The printout of one or more entries: their texts one after another, each followed by its attached
// pictures, three line feeds between two of them, laid out once, whole, on pages of the printer's paper
// less its margins. Tables and other block layouts print as plain paragraphs, and no paragraph keeps a
// minimum line height. The view is as tall as its pages stacked (in points), and shows them for a
// preview; print() sends them to the printer, one page each. It holds the entries as they were stored
// when it was made.
class PrintNoteView : public QWidget
{
    Q_OBJECT
public:
    // The printer's page layout (paper size, margins) must be final: it decides the pages.
    PrintNoteView(const QStringList &noteIdentifiers, QPrinter &printer, NoteManager &store, QWidget *parent = nullptr);
    ~PrintNoteView() override;

    // The printable area of one page, in points.
    QSizeF pageSize() const { return m_pageSize; }
    int numberOfPages() const;
    // The joined texts as laid out for the printer.
    const TextDocument &textStorage() const { return m_textStorage; }

    // Prints every page; false when the printer could not be started.
    bool print();

    // Replaces tables by their cells' paragraphs and sets every minimum line height to 0, keeping the
    // paragraphs' other attributes.
    static void removeTextBlocks(QTextDocument &document);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadContent(const QStringList &noteIdentifiers, NoteManager &store);
    void layOut();
    // Points to the printer's device pixels.
    double deviceScale() const;

    QPrinter &m_printer;
    QSizeF m_pageSize;
    QSizeF m_paperSize;
    TextDocument m_textStorage;
};
