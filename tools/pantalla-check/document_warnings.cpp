/*
 * Looks through a display for content that would be shown wrongly, cut off or not at all, and
 * turns each finding into a warning with its place. documentWarnings() checks the sections as a
 * group, then each section's playlist with its elements and overlays; all checks append to one
 * collector, so the result keeps that order. describePlace() is a separate step that turns a place
 * into a readable path and looks up ids in the JSON document. Its lookup helpers accept and return
 * null, so a branch absent from the document costs the id and not the path.
 */
#include "document_warnings.h"

#include "screens/canvas_layout.h"
#include "services/media_cache.h"
#include "widgets/color_text.h"
#include "widgets/overlay_boxes.h"
#include "widgets/section_cycle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace pantalla::check {

namespace {

using Part = WarningPlace::Part;

// Keeps warnings in the order they were added. take() moves the list out, so it belongs at the
// very end.
class Collector {
public:
    void add(WarningPlace place, QString text) { m_warnings.push_back({place, std::move(text)}); }
    [[nodiscard]] std::vector<DocumentWarning> take() { return std::move(m_warnings); }

private:
    std::vector<DocumentWarning> m_warnings;
};

// The form of arg() with several arguments takes strings, not numbers, hence this conversion.
QString number(std::int64_t value) {
    return QString::number(value);
}

bool hasArea(const TemplateSection& section) {
    return section.width > 0 && section.height > 0;
}

// Apart means neither overlapping nor touching: the canvas then stretches the
// box over the gap between them, and the other sections shrink to make room.
bool liesApart(const TemplateSection& section, const SectionBox& others) {
    // Call this only when the box of all sections could be computed; otherwise these sums may
    // overflow.
    const std::int64_t right = section.x + section.width;  // fits: the whole box added up
    const std::int64_t bottom = section.y + section.height;
    // Strict comparisons let touching edges pass. If the others end at 100, a section at x 100 is
    // not apart, while one at x 101 is.
    return section.x > others.maxRight || right < others.minX || section.y > others.maxBottom ||
           bottom < others.minY;
}

void checkSections(const std::vector<TemplateSection>& sections, Collector& out) {
    if (sections.empty()) {
        out.add({}, u"no sections: the screen shows nothing but the grey background"_s);
        return;
    }
    // Without a box for the whole list the sums in liesApart() cannot be relied on, so the gap
    // check is left out for all sections; the check for area still runs.
    const bool addsUp = boundingBoxOf(sections).has_value();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const TemplateSection& section = sections[i];
        const WarningPlace place{Part::Section, i, 0};
        if (!hasArea(section)) {
            out.add(place, u"size %1 x %2: the section has no area and is not seen"_s.arg(
                               number(section.width), number(section.height)));
            continue;
        }
        // A lone section has no others to lie apart from.
        if (sections.size() < 2 || !addsUp) {
            continue;
        }
        // The box must leave out section i, which would otherwise always lie within it. In one row
        // with sections at 0 to 100, 100 to 200 and 300 to 400, the third is reported because 300
        // is past 200; the first touches the box of the rest at 100 and is not. Two sections with
        // a gap between them are both reported.
        std::vector<TemplateSection> others = sections;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto box = boundingBoxOf(others);
        if (box && liesApart(section, *box)) {
            out.add(place,
                    u"lies apart from the box of the other sections (%1,%2 to %3,%4): the screen "
                    "shows the gap between them and shrinks every section to fit it"_s.arg(
                        number(box->minX), number(box->minY), number(box->maxRight),
                        number(box->maxBottom)));
        }
    }
}

void checkElement(const ElementItem& element, WarningPlace place, Collector& out) {
    const QString type = elementTypeName(element.type);
    if (element.durationSeconds <= 0) {
        // Only whether there is a turn matters here: it picks the message, since a video's length
        // does not set when its turn ends.
        const auto turn = timedTurnOf(element);
        out.add(place, turn ? u"a %1 of %2 seconds is passed over at once"_s.arg(
                                  type, number(element.durationSeconds))
                            : u"a video of %1 seconds: it counts nothing in its section's cycle, "
                              "which then runs out before its elements have all played"_s.arg(
                                  number(element.durationSeconds)));
    }
    // The player downloads media from its store's address followed by the value;
    // that address ends in "/", so the file is named after the value's last part.
    if (hasMediaFile(element) && !MediaCache::fileNameFor(element.value)) {
        // Independent of the duration check, so one element can get both warnings. Passing both
        // texts to a single arg() call leaves a "%1" inside the value as it stands.
        out.add(place,
                u"the %1 \"%2\" cannot be downloaded: its name after the last \"/\" is "
                "not a file name"_s.arg(type, element.value));
    }
}

// The first second of the cycle the window holds, if any: the player shows the
// overlay while the count lies in the window, and counts 0 to lastCycleSecond.
bool windowMeetsCycle(const OverlaySignage& overlay, std::int64_t lastSecond) {
    // Testing one second is enough: the start, moved into the cycle, is the earliest that could
    // match. With a last second of 9, a window of -5 to 3 is tested at 0 and meets the cycle; 12
    // to 20 is tested at 9 and does not. The last second must not be negative, as std::clamp needs
    // ordered bounds.
    return isOverlayVisible(overlay, std::clamp<std::int64_t>(overlay.start, 0, lastSecond));
}

void checkColor(const QString& key, const QString& text, WarningPlace place, Collector& out) {
    try {
        // Parsed for the exception alone; the colour itself is dropped.
        static_cast<void>(parseColor(text));
    } catch (const ColorFormatError&) {
        out.add(place, u"%1 \"%2\" cannot be read: the overlay is not shown"_s.arg(key, text));
    }
}

// Inactive overlays are left alone: their author chose not to show them.
void checkOverlay(const OverlaySignage& overlay, const TemplateSection& section, WarningPlace place,
                  Collector& out) {
    if (!overlay.isActive) {
        return;
    }
    // A section without area has had its own warning, and a position within it would mean nothing.
    if (hasArea(section)) {
        const QSizeF size(static_cast<double>(section.width), static_cast<double>(section.height));
        const QPointF centre = overlayCentre(overlay, size);
        // A centre exactly on the edge passes. In a section 200 wide, x 100 lands on 200 and is
        // accepted, x 101 lands on 202 and is reported. Boxes that overhang with their centre
        // inside are not reported.
        if (centre.x() < 0 || centre.x() > size.width() || centre.y() < 0 ||
            centre.y() > size.height()) {
            out.add(place,
                    u"centred at x %1%, y %2%, outside its section: it is cut off at the section's "
                    "edge"_s.arg(overlay.x)
                        .arg(overlay.y));
        }
    }
    const std::int64_t lastSecond = lastCycleSecond(section.playlist->totalDuration);
    if (!windowMeetsCycle(overlay, lastSecond)) {
        out.add(place,
                u"its seconds %1 to %2 never fall within its section's cycle, which counts "
                "0 to %3: it is never shown"_s.arg(number(overlay.start), number(overlay.end),
                                                   number(lastSecond)));
    }
    // The two colours are checked separately, so an overlay with both unreadable gets two
    // warnings.
    checkColor(u"color"_s, overlay.color, place, out);
    checkColor(u"background_color"_s, overlay.backgroundColor, place, out);
}

void checkPlaylist(const TemplateSection& section, std::size_t sectionIndex, Collector& out) {
    // The section must have its playlist set. An empty element list does not end the check,
    // because overlays are shown without elements too.
    const Playlist& playlist = *section.playlist;
    if (playlist.elements.empty()) {
        out.add({Part::Playlist, sectionIndex, 0},
                u"no elements: the section shows nothing but its overlays"_s);
    }
    for (std::size_t i = 0; i < playlist.elements.size(); ++i) {
        checkElement(playlist.elements[i], {Part::Element, sectionIndex, i}, out);
    }
    for (std::size_t i = 0; i < playlist.overlays.size(); ++i) {
        checkOverlay(playlist.overlays[i], section, {Part::Overlay, sectionIndex, i}, out);
    }
}

// The "id" of an item of the document, when it has one as text.
std::optional<QString> idOf(const nlohmann::json* item) {
    if (item == nullptr || !item->is_object()) {
        return std::nullopt;
    }
    // An id that is not text, such as the number 7, counts as none; asking the library for a
    // string there would throw.
    const auto id = item->find("id");
    if (id == item->end() || !id->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(id->get<std::string>());
}

// The result points into the document, so it is valid only while the document lives unchanged.
const nlohmann::json* itemAt(const nlohmann::json* array, std::size_t index) {
    if (array == nullptr || !array->is_array() || index >= array->size()) {
        return nullptr;
    }
    return &(*array)[index];
}

// A missing key gives null. A key whose value is JSON null gives a pointer to that value, which
// the type checks of the next lookup turn away.
const nlohmann::json* member(const nlohmann::json* object, const char* key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

}  // namespace

std::vector<DocumentWarning> documentWarnings(const Display& display) {
    Collector out;
    const auto& sections = display.template_.sections;
    checkSections(sections, out);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        checkPlaylist(sections[i], i, out);
    }
    return out.take();
}

QString describePlace(const WarningPlace& place, const nlohmann::json& document) {
    // Returns first because the section index means nothing for the template as a whole.
    if (place.part == Part::Template) {
        return u"template"_s;
    }
    // The place's indices are applied to the JSON as they are, so the document must list its
    // sections in the same order as the display that was checked.
    const nlohmann::json* section =
        itemAt(member(member(&document, "template"), "sections"), place.section);
    QString path = u"template.sections[%1]"_s.arg(place.section);
    QStringList ids;
    if (const auto id = idOf(section)) {
        ids << u"section \"%1\""_s.arg(*id);
    }
    const nlohmann::json* playlist = member(section, "playlist");
    if (place.part != Part::Section) {
        path += u".playlist"_s;
    }
    if (place.part == Part::Element || place.part == Part::Overlay) {
        const bool element = place.part == Part::Element;
        path += u".%1[%2]"_s.arg(element ? u"elements"_s : u"overlays"_s).arg(place.index);
        if (const auto id =
                idOf(itemAt(member(playlist, element ? "elements" : "overlays"), place.index))) {
            ids << u"%1 \"%2\""_s.arg(element ? u"element"_s : u"overlay"_s, *id);
        }
    }
    // For overlay 0 of section 1 with the ids "hall" and "o1" this gives:
    // template.sections[1].playlist.overlays[0] (section "hall", overlay "o1"). A missing id is
    // left out, and with none the brackets go too.
    return ids.isEmpty() ? path : path + u" ("_s + ids.join(u", "_s) + u')';
}

}  // namespace pantalla::check
