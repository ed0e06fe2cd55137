// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

class ClickableTextField;
class ContentTextView;
class EntryNotice;
class NoteAttachmentStrip;
class QToolButton;

// The editor's background: one colour, with a band of another across its top; and the editor's
// controls laid out on it.
class NoteView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 48;

    explicit NoteView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor headerColor() const { return m_headerColor; }
    void setHeaderColor(const QColor &color);

    // The controls the editor makes here; their actions are the editor's to connect.
    struct Controls
    {
        ClickableTextField *dateLine = nullptr;
        QToolButton *favoriteButton = nullptr;
        ClickableTextField *tagsLine = nullptr;
        ClickableTextField *infoLine = nullptr;
        ContentTextView *text = nullptr;
        // Shown in place of the text when it cannot be read.
        EntryNotice *textNotice = nullptr;
    };
    // Makes them, and the attachment strip's, and lays them out: the header's date line, paperclip and
    // favourite buttons, the tags and place lines, the strip and its notice, then the text. Tab goes
    // through them in that order.
    Controls makeControls(NoteAttachmentStrip &attachments);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor = Qt::white;
    QColor m_headerColor = Qt::white;
};
