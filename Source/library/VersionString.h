// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Version texts such as "1.2.3b5": major.minor.point, then an optional product status marker
// ("d" development, "a" alpha, "b" beta, "fc" or "rc" candidate) and a development number.
struct VersionFields
{
    enum ProductStatus : int
    {
        Development = 0,
        Alpha = 1,
        Beta = 2,
        Candidate = 3,
        Final = 4
    };

    int major = 0;
    int minor = 0;
    int point = 0;
    int productStatus = Final;
    int developmentVersion = 0;

    friend bool operator==(const VersionFields &, const VersionFields &) = default;
};

// The fields of a version text; missing numbers are 0, no marker is Final.
VersionFields returnMajorVersionMinorVersionPointVersionProductStatusDevelopmentVersion(const QString &version);

// -1 when version orders before other, 1 after, 0 when they are the same version.
int compareVersionStrings(const QString &version, const QString &other);
