/*
 * Converts stored setting bytes to edit text and back; an unchanged edit returns the original
 * bytes.
 */
#include "ui/settings/DialogText.h"

QString ToEdit(const std::string& stored) {
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

std::string FromEdit(const QString& text, const std::string& stored) {
    if (text == ToEdit(stored)) return stored;
    return text.toUtf8().toStdString();
}
