// SPDX-License-Identifier: MIT
#include "platform/text/RtfKeywords.h"

#include <unordered_map>

namespace RtfKeywords {

namespace {

// The map is built once, on the first call, and kept as a function-local static for the rest of
// the program. Its keys are views of string literals, which have static storage, so they stay
// valid.
const std::unordered_map<std::string_view, KeywordInfo> &keywords()
{
    static const std::unordered_map<std::string_view, KeywordInfo> table = [] {
        // Several words share one meaning: cb, highlight and chcbpat all set the background; par,
        // sect, page, row and nestrow all end a paragraph; cell and nestcell both become tabs; tx
        // and tb both set a tab stop. Character entries carry the UTF-16 unit they stand for in
        // the second field, and every other entry leaves it 0.
        std::unordered_map<std::string_view, KeywordInfo> t = {
            { "fonttbl", { Keyword::FontTable } },
            { "colortbl", { Keyword::ColorTable } },
            { "field", { Keyword::Field } },
            { "fldinst", { Keyword::FieldInstruction } },
            { "fldrslt", { Keyword::FieldResult } },
            { "pict", { Keyword::Picture } },
            { "shppict", { Keyword::ShapePicture } },
            { "NeXTGraphic", { Keyword::Attachment } },
            { "ansi", { Keyword::Ansi } },
            { "mac", { Keyword::Mac } },
            { "pc", { Keyword::Pc } },
            { "pca", { Keyword::Pca } },
            { "ansicpg", { Keyword::AnsiCodePage } },
            { "deff", { Keyword::DefaultFont } },
            { "fcharset", { Keyword::FontCharset } },
            { "cpg", { Keyword::FontCodePage } },
            { "red", { Keyword::Red } },
            { "green", { Keyword::Green } },
            { "blue", { Keyword::Blue } },
            { "plain", { Keyword::Plain } },
            { "b", { Keyword::Bold } },
            { "i", { Keyword::Italic } },
            { "ulnone", { Keyword::UnderlineNone } },
            { "strike", { Keyword::Strike } },
            { "striked", { Keyword::Strike } },
            { "f", { Keyword::Font } },
            { "fs", { Keyword::FontSize } },
            { "cf", { Keyword::Foreground } },
            { "cb", { Keyword::Background } },
            { "highlight", { Keyword::Background } },
            { "chcbpat", { Keyword::Background } },
            { "super", { Keyword::Super } },
            { "sub", { Keyword::Sub } },
            { "nosupersub", { Keyword::NoSuperSub } },
            { "v", { Keyword::Hidden } },
            { "pard", { Keyword::ParagraphDefault } },
            { "ql", { Keyword::AlignLeft } },
            { "qc", { Keyword::AlignCenter } },
            { "qr", { Keyword::AlignRight } },
            { "qj", { Keyword::AlignJustify } },
            { "qd", { Keyword::AlignJustify } },
            { "li", { Keyword::LeftIndent } },
            { "lin", { Keyword::LeftIndent } },
            { "ri", { Keyword::RightIndent } },
            { "rin", { Keyword::RightIndent } },
            { "fi", { Keyword::FirstLineIndent } },
            { "sb", { Keyword::SpaceBefore } },
            { "sa", { Keyword::SpaceAfter } },
            { "sl", { Keyword::LineSpacing } },
            { "slmult", { Keyword::LineMultiple } },
            { "tx", { Keyword::TabPosition } },
            { "tb", { Keyword::TabPosition } },
            { "tqr", { Keyword::TabRight } },
            { "tqc", { Keyword::TabCenter } },
            { "tqdec", { Keyword::TabDecimal } },
            { "par", { Keyword::Paragraph } },
            { "sect", { Keyword::Paragraph } },
            { "page", { Keyword::Paragraph } },
            { "row", { Keyword::Paragraph } },
            { "nestrow", { Keyword::Paragraph } },
            { "line", { Keyword::Line } },
            { "tab", { Keyword::Tab } },
            { "cell", { Keyword::CellEnd } },
            { "nestcell", { Keyword::CellEnd } },
            { "emdash", { Keyword::Character, 0x2014 } },
            { "endash", { Keyword::Character, 0x2013 } },
            { "bullet", { Keyword::Character, 0x2022 } },
            { "lquote", { Keyword::Character, 0x2018 } },
            { "rquote", { Keyword::Character, 0x2019 } },
            { "ldblquote", { Keyword::Character, 0x201c } },
            { "rdblquote", { Keyword::Character, 0x201d } },
            { "emspace", { Keyword::Character, 0x2003 } },
            { "enspace", { Keyword::Character, 0x2002 } },
            { "qmspace", { Keyword::Character, 0x2005 } },
            { "zwj", { Keyword::Character, 0x200d } },
            { "zwnj", { Keyword::Character, 0x200c } },
            { "ltrmark", { Keyword::Character, 0x200e } },
            { "rtlmark", { Keyword::Character, 0x200f } },
            { "zwbo", { Keyword::Character, 0x200b } },
            { "zwnbo", { Keyword::Character, 0x2060 } },
            { "u", { Keyword::Unicode } },
            { "uc", { Keyword::UnicodeSkip } },
            { "bin", { Keyword::Binary } },
            { "pngblip", { Keyword::PictPng } },
            { "jpegblip", { Keyword::PictJpeg } },
            { "emfblip", { Keyword::PictOther } },
            { "wmetafile", { Keyword::PictOther } },
            { "macpict", { Keyword::PictOther } },
            { "pmmetafile", { Keyword::PictOther } },
            { "dibitmap", { Keyword::PictOther } },
            { "wbitmap", { Keyword::PictOther } },
            { "picw", { Keyword::PictWidth } },
            { "pich", { Keyword::PictHeight } },
            { "picwgoal", { Keyword::PictGoalWidth } },
            { "pichgoal", { Keyword::PictGoalHeight } },
            { "picscalex", { Keyword::PictScaleX } },
            { "picscaley", { Keyword::PictScaleY } },
            { "width", { Keyword::AttachmentWidth } },
            { "height", { Keyword::AttachmentHeight } },
        };
        // Every underline variant, whether dotted, double, thick or wave, is read as a plain
        // underline, and only ulnone turns it off. emplace leaves a key that is already present
        // untouched, so a word also listed in the initializer above would keep its first meaning.
        for (std::string_view word : { "ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                 "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave" })
            t.emplace(word, KeywordInfo { Keyword::Underline });
        // Groups whose content is never text of the document.
        for (std::string_view word : { "stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer",
                 "footerl", "footerr", "footerf", "footnote", "pn", "pntxta", "pntxtb", "listtable",
                 "listoverridetable", "xe", "tc", "txe", "rxe", "filetbl", "revtbl", "rsidtbl", "annotation", "atnid",
                 "atnauthor", "do", "template", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
                 "pgdsctbl", "generator", "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
                 "objdata", "objclass", "objname", "bkmkstart", "bkmkend", "fldtype", "userprops", "docvar", "blipuid",
                 "picprop", "fchars", "lchars", "shpinst", "sp", "nonshppict", "comment", "title", "author", "operator",
                 "keywords", "subject", "doccomm", "company", "manager", "category", "hlinkbase", "mmathPr", "pnseclvl",
                 "listpicture", "wgrffmtfilter", "private", "panose", "falt", "fname", "fontemb", "fontfile",
                 "mhtmltag", "htmltag", "pgptbl", "protusertbl", "shpgrp", "background", "ud" })
            t.emplace(word, KeywordInfo { Keyword::SkippedDestination });
        // The second loop maps each of its words to SkippedDestination, so the reader hands the
        // rest of a group that starts with one of them to skipGroup without reading it.
        return t;
    }();
    return table;
}

}

// The lookup is exact and case-sensitive, so "B" does not match "b". The reader passes words cut
// to 32 letters, so a longer word can never match. The returned pointer stays valid because the
// map is not changed after it is built. Null means the reader ignores the word, or skips its whole
// group when it follows \*.
const KeywordInfo *find(std::string_view word)
{
    const auto &table = keywords();
    const auto found = table.find(word);
    return found == table.end() ? nullptr : &found->second;
}

}
