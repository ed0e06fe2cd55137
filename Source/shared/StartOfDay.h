// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

// The first instant of date's day in the system's current time zone, in UTC. Where a daylight-saving
// change skips midnight this is the first instant that exists on that day. date itself when that day
// cannot be formed (date invalid, say).
QDateTime startOfDay(const QDateTime &date);
