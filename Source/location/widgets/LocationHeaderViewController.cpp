// SPDX-License-Identifier: MIT
#include "location/widgets/LocationHeaderViewController.h"

#include "location/widgets/LocationHeaderView.h"
#include "shared/StandardColors.h"

#include <QLabel>
#include <QVBoxLayout>

LocationHeaderViewController::LocationHeaderViewController(QWidget *parent)
    : QWidget(parent)
    , m_view(new LocationHeaderView(this))
    , m_locationTextField(new QLabel(m_view))
    , m_addressTextField(new QLabel(m_view))
{
    // The header view fills this widget with no margin, and both labels are its children. They are
    // stacked with 10 by 4 margins above a stretch that keeps them at the top.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_view);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(0);
    for (QLabel *field : { m_locationTextField, m_addressTextField }) {
        // Names and addresses come from web services: never read as markup.
        field->setTextFormat(Qt::PlainText);
        field->setTextInteractionFlags(Qt::NoTextInteraction);
        field->setMinimumWidth(0);
        // An ignored horizontal policy and zero minimum width let a long name or address not widen
        // the header; the label is cut off at its width instead.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(field);
    }
    QFont bold = m_locationTextField->font();
    bold.setBold(true);
    m_locationTextField->setFont(bold);
    m_locationTextField->setAccessibleName(tr("Place"));
    m_addressTextField->setAccessibleName(tr("Address"));
    layout->addStretch(1);
    // Colours are set only after both labels exist, since viewDidLoad reads and writes their
    // palettes.
    viewDidLoad();
}

void LocationHeaderViewController::viewDidLoad()
{
    QPalette name = m_locationTextField->palette();
    // The name takes a dark grey and the address a teal, both set as the label's window-text
    // colour.
    name.setColor(QPalette::WindowText, StandardColors::gray20());
    m_locationTextField->setPalette(name);
    QPalette address = m_addressTextField->palette();
    address.setColor(QPalette::WindowText, StandardColors::mediumTeal());
    m_addressTextField->setPalette(address);
}

void LocationHeaderViewController::specifyLocationName(const QString &name)
{
    m_locationTextField->setText(name);
    // The same text becomes the accessible description, so assistive tools read the current value,
    // and an empty name clears both.
    m_locationTextField->setAccessibleDescription(name);
}

void LocationHeaderViewController::specifyAddress(const QString &address)
{
    m_addressTextField->setText(address);
    // As for the name, the address is mirrored into the accessible description.
    m_addressTextField->setAccessibleDescription(address);
}
