// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextDocument.h"
#include "viewer/NotePrintout.h"

#include <QSizeF>
#include <QWidget>

#include <memory>

// The view of a printout laid out for a printer (NotePrintout, which NotePrinting reads and lays out on
// a worker): as tall as its pages stacked (in points), showing them for a preview; print() sends them to
// the printer, one page each. It holds the entries as they were stored when the printout was made.
class PrintNoteView : public QWidget
{
    Q_OBJECT
public:
    // The printout belongs to this thread.
    explicit PrintNoteView(std::unique_ptr<NotePrintout> printout, QWidget *parent = nullptr);
    ~PrintNoteView() override;

    // The printable area of one page, in points.
    QSizeF pageSize() const { return m_printout->pageSize(); }
    int numberOfPages() const { return m_printout->numberOfPages(); }
    // The joined texts as laid out for the printer.
    const TextDocument &textStorage() const { return m_printout->textStorage(); }

    // Prints every page; false when the printer could not be started.
    bool print() { return m_printout->print(); }

    // See NotePrintout::removeTextBlocks.
    static void removeTextBlocks(QTextDocument &document) { NotePrintout::removeTextBlocks(document); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<NotePrintout> m_printout;
};
