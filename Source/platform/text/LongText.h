// SPDX-License-Identifier: MIT
#pragma once

// What the text system takes for a long document: one of more characters than this is laid out a few
// paragraphs a turn of the event loop (LongTextLayout) and freed away from its thread
// (DocumentDisposal), where doing it at once would hold the thread for tens of milliseconds or more.
namespace LongText {

constexpr int documentCharacters = 64 * 1024;

}
