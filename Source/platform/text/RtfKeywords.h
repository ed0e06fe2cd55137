// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// The control words the RTF reader acts on, by what they do. Words not named here are skipped.
namespace RtfKeywords {

enum class Keyword
{
    // destinations
    FontTable,
    ColorTable,
    Field,
    FieldInstruction,
    FieldResult,
    Picture,
    ShapePicture,
    Attachment,
    SkippedDestination,
    // document
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    // characters
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Font,
    FontSize,
    Foreground,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Hidden,
    // paragraphs
    ParagraphDefault,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstLineIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineMultiple,
    TabPosition,
    TabRight,
    TabCenter,
    TabDecimal,
    // text
    Paragraph,
    Line,
    Tab,
    CellEnd,
    Character, // a fixed character, in KeywordInfo::character
    Unicode,
    UnicodeSkip,
    Binary,
    // pictures and attachments
    PictPng,
    PictJpeg,
    PictOther,
    PictWidth,
    PictHeight,
    PictGoalWidth,
    PictGoalHeight,
    PictScaleX,
    PictScaleY,
    AttachmentWidth,
    AttachmentHeight,
};

struct KeywordInfo
{
    Keyword keyword;
    char16_t character = 0;
};

// The meaning of a control word (its letters, without the backslash and parameter); none when the
// reader skips it.
const KeywordInfo *find(std::string_view word);

}
