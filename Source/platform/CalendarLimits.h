// SPDX-License-Identifier: MIT
#pragma once

// How much of a day's calendar events the program takes, held in one place for the sidebar, the
// calendar store and larkway-calendar-reader (which has neither Qt nor larkway_core): plain C++ only.
struct CalendarLimits
{
    // Events a day: the earliest ones are kept (a calendar may repeat an event every minute), the
    // rest only counted.
    static constexpr int maximumEvents = 100;
    // Characters of a title (a longer one is cut).
    static constexpr int maximumTitleLength = 256;
    // The reader tells of changes no more often than this, however many the server signals (a calendar
    // being synced signals one per event); the program ends a reader that tells of them faster.
    static constexpr int changeNoticeIntervalMSecs = 1000;
};
