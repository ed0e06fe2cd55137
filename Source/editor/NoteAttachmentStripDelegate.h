// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class NoteAttachmentStrip;
class QWidget;

// The editor around an attachment strip: it keeps the edit rule and the window, and hears of every
// change the user makes to the attachments through this one interface.
class NoteAttachmentStripDelegate
{
public:
    virtual ~NoteAttachmentStripDelegate() = default;
    // The window the strip's panel, sheets and alerts stand on; null while the editor has none.
    virtual QWidget *noteAttachmentStripWindow(NoteAttachmentStrip *strip) = 0;
    // Files read for the entry were attached, count of them (none when every file was left out).
    virtual void noteAttachmentStripDidAddAttachments(NoteAttachmentStrip *strip, qsizetype count) = 0;
    // The selected attachments were marked Deleted (none when nothing was selected).
    virtual void noteAttachmentStripDidDeleteAttachments(NoteAttachmentStrip *strip) = 0;
    // The keyboard goes back to the entry's text: after the reading's sheet, or from a strip that closed.
    virtual void noteAttachmentStripReturnFocusToText(NoteAttachmentStrip *strip) = 0;
    // The files given to NoteAttachmentStrip::addAttachmentFiles were read, attached or not (the
    // reading cancelled, or an entry shown since).
    virtual void noteAttachmentStripDidReadFiles(NoteAttachmentStrip *strip) = 0;
};
