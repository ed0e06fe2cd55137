// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A failure reported through an error out-parameter: a domain, a code and a readable description.
struct ErrorInfo
{
    QString domain;
    qint64 code = 0;
    QString description;
};
