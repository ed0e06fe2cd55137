// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class LocationView;
struct LocationRow;

// One item of the picker's list: its row (the represented object) and the row's view, to which it
// passes its selected and highlight states.
class LocationCollectionViewItem : public QObject
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("LocationCollectionViewItem");

    // Makes its own LocationView, which the collection view takes into its list.
    explicit LocationCollectionViewItem(QObject *parent = nullptr);
    ~LocationCollectionViewItem() override;

    LocationView *view() const { return m_view; }

    std::shared_ptr<LocationRow> representedObject() const { return m_representedObject; }
    void setRepresentedObject(std::shared_ptr<LocationRow> row) { m_representedObject = std::move(row); }

    int highlightState() const { return m_highlightState; }
    void setHighlightState(int state);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    QPointer<LocationView> m_view;
    std::shared_ptr<LocationRow> m_representedObject;
    int m_highlightState = 0;
    bool m_selected = false;
};
