// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractTextDocumentLayout;
class QTextEdit;

// Lays out a text view's long document a few blocks at a time, each turn of the event loop taking a
// few milliseconds, until it is laid out whole, where Qt's own layout lays it out (a document with
// tables: LongTextLayout lays out the others, in steps of its own). Qt's own layout of a document put
// in a view goes in steps that grow to 200,000 characters, which take a tenth of a second and more
// each; while these steps run, its own are held back.
class TextLayoutSteps : public QObject
{
public:
    // The time a turn lays out for.
    static constexpr qint64 stepNs = 8'000'000;

    explicit TextLayoutSteps(QTextEdit *view);
    ~TextLayoutSteps() override;

    // The view has a new document, or its document another layout: lays it out in steps when it is
    // long (LongText::documentCharacters) and Qt's layout lays it out.
    void documentReplaced();
    bool isRunning() const { return !m_layout.isNull(); }
    // While held no step runs, and neither do Qt's own (another thread reads the document meanwhile).
    void setHeld(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    void stop();

    QTextEdit *m_view;
    QPointer<QAbstractTextDocumentLayout> m_layout;
    QTimer m_timer;
    // Where the next step begins.
    int m_position = 0;
    bool m_held = false;
};
