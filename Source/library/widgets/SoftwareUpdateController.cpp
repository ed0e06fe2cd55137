// SPDX-License-Identifier: MIT
#include "library/widgets/SoftwareUpdateController.h"

#include "library/DateFormatter.h"
#include "library/SoftwareUpdateSupport.h"
#include "library/StringExtensions.h"
#include "library/VLBackgroundPropertyListDownloader.h"
#include "platform/DataDownload.h"
#include "platform/HttpClient.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "platform/text/RtfReader.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int IconSize = 64;

QLabel *plainLabel(QWidget *parent, const QString &name)
{
    // Labels show text from the versions list, so every one is made through this helper.
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Every text from a versions list shows as it stands, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}

SoftwareUpdateController::SoftwareUpdateController(QObject *parent)
    : QObject(parent)
{ }

SoftwareUpdateController::~SoftwareUpdateController()
{
    // m_window is a QPointer, so if the window was already destroyed, for example with the window
    // it was a sheet on, this deletes a null pointer and does nothing.
    delete m_window;
}

QString SoftwareUpdateController::text(const QString &english) const
{
    // Looks the English text up in the string table the subclass names.
    return localizedString(stringTable(), english);
}

void SoftwareUpdateController::checkForUpdateUsingBundle(const SoftwareUpdateBundle &bundle, QWidget *window)
{
    // The flags are copied when the check starts, so changing them later does not affect a check
    // already running.
    const Context context { bundle, window, m_tellIfUpToDate, m_displayErrors };
    const QUrl url = SoftwareUpdateSupport::listURL(listFileName(), UserDefaults::standard());
    // In the background there is no busy check here; a list that arrives while busy is dropped in
    // dictionaryDidFinishDownloadingAtURL().
    if (m_loadInBackground) {
        VLBackgroundPropertyListDownloader::beginBackgroundDownloadOfDictionaryWithContentsOfURL(url, this,
            [this, context](const QUrl &url, const std::optional<QVariantMap> &list, const QVariant &) {
                dictionaryDidFinishDownloadingAtURL(url, list, context);
            },
            {});
        return;
    }
    // A second foreground check while another waits or decides simply returns.
    if (isBusy())
        return;

    // The list is waited for in a small modal box rather than by freezing the program.
    QDialog box(window ? window->window() : nullptr);
    box.setObjectName(QStringLiteral("CheckingForUpdates"));
    box.setWindowTitle(text(QStringLiteral("Software Update")));
    auto *layout = new QVBoxLayout(&box);
    auto *label = new QLabel(text(QStringLiteral("Checking for updates…")), &box);
    layout->addWidget(label);
    auto *progress = new QProgressBar(&box);
    // A range of 0 to 0 shows a busy indicator instead of a fraction.
    progress->setRange(0, 0);
    progress->setAccessibleName(label->text());
    layout->addWidget(progress);
    auto *buttons = new QDialogButtonBox(&box);
    QPushButton *cancel = buttons->addButton(text(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);

    // The outer optional stays empty until the callback runs; the inner one is the list, or none
    // when the download failed.
    std::optional<std::optional<QVariantMap>> arrived;
    QPointer<VLBackgroundPropertyListDownloader> download
        = VLBackgroundPropertyListDownloader::beginBackgroundDownloadOfDictionaryWithContentsOfURL(url, this,
            [&arrived, &box](const QUrl &, const std::optional<QVariantMap> &list, const QVariant &) {
                arrived = list;
                box.done(QDialog::Accepted);
            },
            {});
    // While m_waiting is set, isBusy() is true, so other checks and background lists are turned
    // away during the wait.
    m_waiting = true;
    ModalDialog::run(box);
    m_waiting = false;
    // arrived is empty only when the box ended without the callback, through Cancel or by being
    // closed.
    if (!arrived) {
        // Cancelled: the check ends without a word.
        if (download)
            download->cancel();
        return;
    }
    // This runs after m_waiting is cleared, so the busy check inside does not drop the list the
    // box waited for.
    dictionaryDidFinishDownloadingAtURL(url, *arrived, context);
}

void SoftwareUpdateController::dictionaryDidFinishDownloadingAtURL(
    const QUrl &url, const std::optional<QVariantMap> &list, const Context &context)
{
    Q_UNUSED(url);
    // A list that arrives while a wait, decision or sheet is running is dropped without a word.
    if (isBusy())
        return;
    // m_deciding is set for the whole decision, so isBusy() holds even through modal windows the
    // subclass opens.
    m_deciding = true;
    decide(list, context);
    m_deciding = false;
}

void SoftwareUpdateController::showAlert(const QString &message, const QString &information)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    alert.addButton(text(QStringLiteral("OK")));
    alert.runModal();
}

bool SoftwareUpdateController::confirmDownload(const QString &message, const QString &information)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    alert.addButton(text(QStringLiteral("Download")));
    alert.addButton(text(QStringLiteral("Cancel")));
    // The first button added is Download, so FirstButton means the user chose it.
    return alert.runModal() == Alert::FirstButton;
}

QDialog *SoftwareUpdateController::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

void SoftwareUpdateController::loadWindow()
{
    // The window is made without a parent; the destructor deletes it, unless it has already gone
    // with a window it was a sheet on.
    auto *window = new QDialog;
    m_window = window;
    window->setObjectName(stringTable());
    window->setWindowTitle(text(QStringLiteral("Software Update")));
    // A window that goes with the one it was a sheet on ends no decision.
    connect(window, &QObject::destroyed, this, [this] { m_sheetShowing = false; });

    m_iconImg = new QLabel(window);
    m_iconImg->setObjectName(QStringLiteral("iconImg"));
    m_iconImg->setFixedSize(IconSize, IconSize);
    m_iconImg->setAccessibleName(text(QStringLiteral("Icon")));
    m_headerTxt = plainLabel(window, QStringLiteral("headerTxt"));
    QFont bold = m_headerTxt->font();
    bold.setBold(true);
    m_headerTxt->setFont(bold);
    m_secondaryTxt = plainLabel(window, QStringLiteral("secondaryTxt"));
    m_versionNumberTxt = plainLabel(window, QStringLiteral("versionNumberTxt"));
    m_releaseDateTxt = plainLabel(window, QStringLiteral("releaseDateTxt"));
    m_minimumOSTxt = plainLabel(window, QStringLiteral("minimumOSTxt"));
    m_whatsNewTxt = new QTextEdit(window);
    m_whatsNewTxt->setObjectName(QStringLiteral("whatsNewTxt"));
    m_whatsNewTxt->setReadOnly(true);
    // Selectable text only: links in the notes open nothing.
    m_whatsNewTxt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_whatsNewTxt->setAccessibleName(text(QStringLiteral("Release notes")));
    m_whatsNewTxt->setMinimumSize(420, 200);

    auto *form = new QFormLayout;
    // The captions are English keys, translated through text() in the loop below.
    const struct
    {
        const char *caption;
        QLabel *field;
    } fields[] = {
        { "Version:", m_versionNumberTxt },
        { "Released:", m_releaseDateTxt },
        { "Requires:", m_minimumOSTxt },
    };
    for (const auto &field : fields) {
        const QString caption = text(QString::fromLatin1(field.caption));
        field.field->setAccessibleName(caption);
        form->addRow(caption, field.field);
    }

    m_skipButton = new QPushButton(text(QStringLiteral("Ignore")), window);
    m_laterButton = new QPushButton(text(QStringLiteral("Remind Me Later")), window);
    m_downloadButton = new QPushButton(text(QStringLiteral("Download")), window);
    m_downloadButton->setDefault(true);
    for (QPushButton *button : { m_skipButton, m_laterButton, m_downloadButton })
        button->setAccessibleName(button->text());
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { updateClicked(); });
    connect(m_laterButton, &QPushButton::clicked, this, [this] { laterClicked(); });
    connect(m_skipButton, &QPushButton::clicked, this, [this] { skipClicked(); });

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_headerTxt);
    texts->addWidget(m_secondaryTxt);
    texts->addLayout(form);
    texts->addWidget(m_whatsNewTxt, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_skipButton);
    buttons->addStretch(1);
    buttons->addWidget(m_laterButton);
    buttons->addWidget(m_downloadButton);
    texts->addLayout(buttons);
    auto *top = new QHBoxLayout(window);
    top->addWidget(m_iconImg, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    // Release dates show as a short date with no time.
    m_releaseDateFormatter = std::make_unique<DateFormatter>(DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Short, DateFormatter::Style::None));
}

void SoftwareUpdateController::showUserChanges(
    const Context &context, const QVariantMap &entry, std::function<void()> then)
{
    QDialog *window = this->window();
    // Each offer gets a new number, so release notes still arriving for an earlier offer are
    // ignored.
    ++m_offer;

    m_iconImg->setPixmap(QIcon(context.bundle.iconFile).pixmap(IconSize, IconSize));
    const QVariant minimum = entry.value(QStringLiteral("MinimumOSVersion"));
    // Only an integer counts as a requirement; a value of any other type is treated as none.
    const bool hasMinimum = minimum.typeId() == QMetaType::LongLong;
    m_osVersionRequirementMet = !hasMinimum || minimum.toLongLong() <= SoftwareUpdateSupport::systemVersionNumber();
    m_minimumOSTxt->setText(hasMinimum ? minimumOSText(minimum.toLongLong()) : QString());
    const QVariant version = entry.value(QStringLiteral("CurrentVersion"));
    // A version that is not a string shows as empty, and skipClicked() stores this shown text.
    m_versionNumberTxt->setText(version.typeId() == QMetaType::QString ? version.toString() : QString());
    const QVariant date = entry.value(releaseDateKey());
    m_releaseDateTxt->setText(
        date.typeId() == QMetaType::QDateTime ? m_releaseDateFormatter->stringFromDate(date.toDateTime()) : QString());
    fillWindow(context, entry);
    // Notes start loading only after the new offer number is set and the window is filled.
    loadReleaseNotes(entry.value(releaseNotesKey()));
    const std::optional<QUrl> download
        = SoftwareUpdateSupport::browsableURL(entry.value(QStringLiteral("DownloadURL")));

    QWidget *parent = context.parentWindow;
    // Without a parent window the offer runs modally here, and then runs before this returns.
    if (!parent) {
        const int code = ModalDialog::run(*window);
        ++m_offer; // late notes are for a window that has ended
        if (code == DownloadCode)
            openDownload(download);
        if (then)
            then();
        return;
    }
    // Parented to the top-level window as a window-modal dialog, the offer shows as a sheet on it.
    window->setParent(parent->window(), Qt::Dialog);
    window->setWindowModality(Qt::WindowModal);
    // m_sheetShowing keeps isBusy() true after this returns, until the sheet finishes or its
    // window is destroyed.
    m_sheetShowing = true;
    connect(
        window, &QDialog::finished, this,
        [this, window, download, then](int code) {
            ++m_offer;
            // Detached again after it ends, the kept window does not go with that parent when the
            // parent is deleted later.
            window->setParent(nullptr, Qt::Dialog);
            m_sheetShowing = false;
            sheetDidEnd(code, download);
            if (then) {
                // then runs inside a decision, so lists arriving meanwhile are dropped.
                m_deciding = true;
                then();
                m_deciding = false;
            }
        },
        Qt::SingleShotConnection);
    // open() returns at once; the handler above finishes the offer.
    window->open();
}

void SoftwareUpdateController::loadReleaseNotes(const QVariant &address)
{
    m_notesLoaded = false;
    m_whatsNewTxt->clear();
    // An address that is not a string becomes an empty URL, which goes through the same allow
    // check.
    const QUrl url = address.typeId() == QMetaType::QString ? QUrl(address.toString(), QUrl::StrictMode) : QUrl();
    if (!HttpClient::isAllowedUrl(url)) {
        showReleaseNotes(std::nullopt);
        return;
    }
    // The offer number at the start is kept, so a late answer for an earlier offer compares
    // unequal and is dropped.
    const quint64 offer = m_offer;
    DataDownload::start(url, MaximumNotesSize, m_window, [this, offer](const DataDownload::Result &result) {
        if (offer == m_offer)
            showReleaseNotes(result.data);
    });
}

void SoftwareUpdateController::showReleaseNotes(const std::optional<QByteArray> &document)
{
    // Set even on failure: the notes for this offer are settled either way.
    m_notesLoaded = true;
    m_whatsNewTxt->clear();
    // Data that does not look like RTF leaves the notes empty; only a missing document or a failed
    // read shows the apology.
    if (document && !RtfReader::looksLikeRtf(*document))
        return;
    // Pictures inside the notes show; nothing outside them is fetched.
    if (!document || RtfReader::read(*document, m_whatsNewTxt->document()) != TextReadResult::Ok)
        m_whatsNewTxt->setPlainText(text(QStringLiteral("Sorry! Couldn't download the list of changes.")));
}

void SoftwareUpdateController::showLatestMajorVersionIsCurrent(const Context &context, std::function<void()> then)
{
    // Without the message, then still runs so the decision can go on.
    if (!context.tellIfUpToDate) {
        if (then)
            then();
        return;
    }
    Alert alert;
    // The one "%@" takes the executable name, inserted verbatim in a single pass.
    alert.setMessageText(StringExtensions::fillFormat(
        text(QStringLiteral("This copy of %@ is up to date.")), { context.bundle.executable }));
    alert.addButton(text(QStringLiteral("OK")));
    if (QWidget *parent = context.parentWindow) {
        m_sheetShowing = true;
        // As a sheet, then runs only when the alert ends, and the controller stays busy until
        // then.
        alert.beginSheetModal(parent, [this, then](int) {
            m_sheetShowing = false;
            if (then)
                then();
        });
        return;
    }
    alert.runModal();
    if (then)
        then();
}

void SoftwareUpdateController::endWithDownload()
{
    // done() ends either the modal run or the sheet, whose finished handler then opens the
    // download.
    if (m_window)
        m_window->done(DownloadCode);
}

void SoftwareUpdateController::laterClicked()
{
    if (m_window)
        m_window->done(LaterCode);
}

void SoftwareUpdateController::skipClicked()
{
    if (!m_window)
        return;
    // The shown version text is stored under the subclass's key before the window ends as Later.
    UserDefaults::standard().setValue(skipKey(), m_versionNumberTxt->text());
    laterClicked();
}

void SoftwareUpdateController::sheetDidEnd(int returnCode, const std::optional<QUrl> &downloadURL)
{
    // Any other code, Later included, opens nothing.
    if (returnCode == DownloadCode)
        openDownload(downloadURL);
}

void SoftwareUpdateController::openDownload(const std::optional<QUrl> &address)
{
    // Without an address worth opening, Download does nothing at all.
    if (!address)
        return;
    // The subclass hook runs only after the address was handed to the browser.
    QDesktopServices::openUrl(*address);
    didOpenDownload();
}
