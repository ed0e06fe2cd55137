// SPDX-License-Identifier: MIT
#include "platform/SecretServiceKeychain.h"

#include "platform/SecureBytes.h"

#include <QStringDecoder>

// glib's headers use "signals" as a name, which Qt may define as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace {

// Items are matched by the "generic" attribute alone, whoever stored them (secret-tool included).
const SecretSchema &schema()
{
    // Stores and reads passwords through libsecret, keyed by one string attribute under a fixed
    // schema. read looks the item up and decodes its bytes as UTF-8. add first searches for that
    // attribute and refuses when anything is found, then stores a new item in the default
    // collection. update rewrites the secret of each found item whose label matches. Password
    // bytes pass through SecureBytes on the way in. The small RAII helpers release libsecret's
    // values, item lists and errors when they go out of scope.
    static const SecretSchema value = {
        "com.vestrel.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "generic", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SecretSchemaAttributeType(0) },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    // It is static, so the address handed to every libsecret call as &schema() stays valid.
    return value;
}

struct ValueUnref
{
    // Drops the reference that the lookup or secret_value_new handed over.
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ListFree
{
    // Frees the list and drops the reference held on each item in it.
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ListFree>;

// Errors are dropped without a word: their texts may name the item.
struct ErrorSlot
{
    GError *error = nullptr;
    // g_clear_error frees a set error and does nothing while none was set.
    ~ErrorSlot() { g_clear_error(&error); }
};

// The password as UTF-8 in non-pageable memory; none when the text cannot be converted losslessly.
Value passwordValue(const QString &password)
{
    // A text with an unpaired surrogate is refused rather than stored altered, so add and update
    // return false for it.
    if (!QStringView(password).isValidUtf16())
        return nullptr;
    // The UTF-8 bytes live only in SecureBytes, which wipes them on return. secret_value_new
    // copies them into its own memory first.
    const SecureBytes bytes = SecureBytes::fromUtf8(password);
    return Value(secret_value_new(reinterpret_cast<const gchar *>(bytes.data()), gssize(bytes.size()), "text/plain"));
}

ObjectList search(const QByteArray &generic)
{
    ErrorSlot slot;
    // SECRET_SEARCH_ALL returns every match, not just the first. SECRET_SEARCH_UNLOCK asks for
    // locked items to be unlocked so their secrets can be set.
    GList *items = secret_password_search_sync(&schema(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
        nullptr, &slot.error, "generic", generic.constData(), nullptr);
    // On an error the result counts as empty, so callers cannot tell a failed search from no
    // match.
    return ObjectList(slot.error ? nullptr : items);
}

}

std::optional<QString> SecretServiceKeychain::read(const QString &generic)
{
    // Only the pointer is passed, so this array must live through the call.
    const QByteArray attribute = generic.toUtf8();
    ErrorSlot slot;
    Value value(
        secret_password_lookup_binary_sync(&schema(), nullptr, &slot.error, "generic", attribute.constData(), nullptr));
    // No matching item and a failed lookup both arrive here as a null value.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString password = decoder(QByteArrayView(bytes, qsizetype(length)));
    // Invalid UTF-8 gives none rather than a text with replacement characters. The partly decoded
    // text is overwritten first so it does not linger in memory.
    if (decoder.hasError()) {
        password.fill(QChar(0));
        return std::nullopt;
    }
    return password;
}

bool SecretServiceKeychain::add(const QString &label, const QString &generic, const QString &password)
{
    const QByteArray attribute = generic.toUtf8();
    Value value = passwordValue(password);
    if (!value)
        return false;
    // Adding never replaces: an item with this attribute already there makes the add fail.
    if (search(attribute))
        return false;
    ErrorSlot slot;
    const QByteArray labelText = label.toUtf8();
    // A true result is not enough on its own: an error set alongside it still makes the add fail.
    return secret_password_store_binary_sync(&schema(), SECRET_COLLECTION_DEFAULT, labelText.constData(), value.get(),
               nullptr, &slot.error, "generic", attribute.constData(), nullptr)
        && !slot.error;
}

bool SecretServiceKeychain::update(const QString &label, const QString &generic, const QString &password)
{
    const QByteArray attribute = generic.toUtf8();
    Value value = passwordValue(password);
    if (!value)
        return false;
    const ObjectList items = search(attribute);
    bool updated = false;
    // Every search result is examined, but an item with another label, or with no label, is left
    // alone.
    for (GList *node = items.get(); node; node = node->next) {
        if (!SECRET_IS_ITEM(node->data))
            continue;
        auto *item = SECRET_ITEM(node->data);
        std::unique_ptr<gchar, decltype(&g_free)> itemLabel(secret_item_get_label(item), g_free);
        if (!itemLabel || label != QString::fromUtf8(itemLabel.get()))
            continue;
        ErrorSlot slot;
        // The first failed write returns false at once, even when earlier items were already
        // updated.
        if (!secret_item_set_secret_sync(item, value.get(), nullptr, &slot.error) || slot.error)
            return false;
        updated = true;
    }
    // This is also false when no item matched both the attribute and the label.
    return updated;
}
