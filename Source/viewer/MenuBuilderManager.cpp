// SPDX-License-Identifier: MIT
#include "viewer/MenuBuilderManager.h"

#include "platform/TextCollation.h"
#include "shared/widgets/IndentedItemDelegate.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "viewer/SidebarImages.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QMenu>

#include <memory>
#include <optional>

#include <algorithm>

namespace {

// The journals by parent, each level in menu order; All and Smart journals are already left out.
struct Tree
{
    QHash<QString, QList<Folder>> children;

    const QList<Folder> &childrenOf(const QString &parentIdentifier) const
    {
        static const QList<Folder> none;
        const auto found = children.constFind(parentIdentifier);
        return found == children.cend() ? none : *found;
    }
};

QIcon folderIcon(FolderType type)
{
    // Made once per type: a menu of a thousand journals shares three pixmaps.
    // Kept for the whole run (never destroyed, so no pixmap outlives the application).
    static auto *icons = new QHash<qint64, QIcon>;
    const auto found = icons->constFind(rawValue(type));
    if (found != icons->cend())
        return *found;
    QString name;
    switch (type) {
    case FolderType::Unfiled:
        name = QStringLiteral("SourceUnfiled14x14");
        break;
    case FolderType::Trash:
        name = QStringLiteral("SourceTrash14x14");
        break;
    default:
        name = QStringLiteral("SourceFolder14x14");
        break;
    }
    const QImage image = SidebarImages::named(name);
    const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    icons->insert(rawValue(type), icon);
    return icon;
}

// Menu titles treat "&" as a mnemonic mark.
QString menuTitle(const QString &name)
{
    QString title = name;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction *makeItem(QMenu &menu, const Folder &folder, const MenuBuilderManager::NestedMenu &spec)
{
    auto *item = new QAction(folderIcon(folder.type), menuTitle(folder.name), &menu);
    item->setData(folder.identifier);
    if (spec.target && spec.action) {
        const QString identifier = folder.identifier;
        QObject::connect(item, &QAction::triggered, spec.target, [action = spec.action, identifier] {
            action(identifier);
        });
    }
    menu.addAction(item);
    return item;
}

// None when the journals cannot be read.
std::optional<Tree> readTree(const NoteManager &store)
{
    std::optional<QList<Folder>> folders = store.journals().allFolders();
    if (!folders)
        return std::nullopt;
    Tree tree;
    for (Folder &folder : *folders) {
        // All and Smart journals are not places for entries; what lies below them goes with them, as
        // nothing reaches it from the top.
        if (folder.type == FolderType::All || folder.type == FolderType::Smart)
            continue;
        tree.children[folder.parentIdentifier.value_or(QString())].append(std::move(folder));
    }
    for (QList<Folder> &level : tree.children) {
        // Stable, so journals of the same type and name keep the database's order.
        std::stable_sort(level.begin(), level.end(), [](const Folder &a, const Folder &b) {
            if (a.type != b.type)
                return rawValue(a.type) < rawValue(b.type);
            return TextCollation::compare(a.name, b.name) < 0;
        });
    }
    return tree;
}

const char *const PooledProperty = "pooledSubmenu";
const char *const FillerName = "submenuFiller";

// The submenus kept from an earlier build, to be used again: making QMenus is most of a rebuild's cost.
QList<QMenu *> pooledSubmenus(QMenu &menu)
{
    QList<QMenu *> pool;
    for (QMenu *child : menu.findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        if (child->property(PooledProperty).toBool())
            pool << child;
    }
    return pool;
}

void fillNested(QMenu &menu, const QString &parentIdentifier, const std::shared_ptr<const Tree> &tree,
    const MenuBuilderManager::NestedMenu &spec)
{
    QList<QMenu *> pool = pooledSubmenus(menu);
    for (const Folder &folder : tree->childrenOf(parentIdentifier)) {
        QAction *item = makeItem(menu, folder, spec);
        if (tree->childrenOf(folder.identifier).isEmpty())
            continue;
        QMenu *submenu = nullptr;
        if (!pool.isEmpty()) {
            submenu = pool.takeLast();
            submenu->setProperty(PooledProperty, false);
            submenu->setTitle(folder.name);
        } else {
            submenu = new QMenu(folder.name, &menu);
        }
        item->setMenu(submenu);
        // Filled when it first opens: a thousand journals need not make all their items up front.
        // The filler goes when the submenu is kept for another build, and its connection with it.
        auto *filler = new QObject(submenu);
        filler->setObjectName(QString::fromLatin1(FillerName));
        QObject::connect(submenu, &QMenu::aboutToShow, filler, [submenu, folder, tree, spec] {
            if (!submenu->isEmpty())
                return;
            makeItem(*submenu, folder, spec);
            submenu->addSeparator();
            fillNested(*submenu, folder.identifier, tree, spec);
        });
    }
}

// What a nested menu shows of the tree, in menu order: a menu built from the same text for the same
// target shows the same items.
void appendSignature(QString &signature, const QString &parentIdentifier, const Tree &tree)
{
    for (const Folder &folder : tree.childrenOf(parentIdentifier)) {
        signature += folder.identifier + QChar(0x1f) + folder.name + QChar(0x1f) + QString::number(rawValue(folder.type))
            + QChar(0x1e);
        if (!tree.childrenOf(folder.identifier).isEmpty()) {
            signature += QChar(0x02);
            appendSignature(signature, folder.identifier, tree);
            signature += QChar(0x03);
        }
    }
}

const char *const SignatureProperty = "journalTreeSignature";

void fillFlat(QComboBox &popUp, const QString &parentIdentifier, int depth, const Tree &tree)
{
    for (const Folder &folder : tree.childrenOf(parentIdentifier)) {
        popUp.addItem(folderIcon(folder.type), folder.name, folder.identifier);
        popUp.setItemData(popUp.count() - 1, depth, MenuBuilderManager::IndentationLevelRole);
        fillFlat(popUp, folder.identifier, depth + 1, tree);
    }
}

}

void MenuBuilderManager::removeAllItems(QMenu &menu)
{
    // clear() deletes the items the menu owns; the submenus are its children: they are emptied and
    // kept for the next build.
    QList<QMenu *> submenus;
    for (QAction *item : menu.actions()) {
        if (QMenu *submenu = item->menu(); submenu && submenu->parent() == &menu)
            submenus << submenu;
    }
    menu.clear();
    for (QMenu *submenu : std::as_const(submenus)) {
        removeAllItems(*submenu);
        delete submenu->findChild<QObject *>(QString::fromLatin1(FillerName), Qt::FindDirectChildrenOnly);
        submenu->setProperty(PooledProperty, true);
    }
    menu.setProperty(SignatureProperty, QVariant());
}

MenuBuilderManager::MenuBuilderManager(NoteManager &store)
    : m_store(store)
{ }

void MenuBuilderManager::buildIndentedFolderMenu(QComboBox &popUp) const
{
    // A failed read is no empty library: the menu keeps the journals it shows.
    const std::optional<Tree> tree = readTree(m_store);
    if (!tree)
        return;
    popUp.clear();
    fillFlat(popUp, QString(), 0, *tree);
    if (!qobject_cast<IndentedItemDelegate *>(popUp.itemDelegate()))
        popUp.setItemDelegate(new IndentedItemDelegate(IndentationLevelRole, IndentationWidth, &popUp));
}

void MenuBuilderManager::buildNestedFolderMenu(QMenu &menu, QObject *target, FolderAction action) const
{
    buildNestedFolderMenus({ NestedMenu { &menu, target, std::move(action) } });
}

void MenuBuilderManager::buildNestedFolderMenus(const QList<NestedMenu> &menus) const
{
    std::optional<Tree> read = readTree(m_store);
    if (!read)
        return;
    const auto shared = std::make_shared<const Tree>(std::move(*read));
    const Tree &tree = *shared;
    QString signature;
    appendSignature(signature, QString(), tree);
    for (const NestedMenu &spec : menus) {
        if (!spec.menu)
            continue;
        // Making a thousand items and hundreds of submenus again is what a rebuild costs: a menu that
        // already shows this tree, for this target, keeps its items.
        const QString built = signature + QChar(0x1d) + QString::number(quintptr(spec.target), 16)
            + QChar(spec.action ? u'a' : u'-');
        if (spec.menu->property(SignatureProperty).toString() == built)
            continue;
        removeAllItems(*spec.menu);
        fillNested(*spec.menu, QString(), shared, spec);
        spec.menu->setProperty(SignatureProperty, built);
    }
}
