#include "gui/pages/ext_rules.h"

#include "core/platform/date_text.h"
#include "core/search/conversions.h"
#include "core/search/search_params.h"

#include <cstdio>

namespace ferrant::gui {

namespace {

// The line holds at most 255 characters plus the terminator; snprintf cuts off longer text rather
// than writing past the buffer.
std::string format(const char* pattern, const std::string& a, unsigned n, const std::string& b) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, a.c_str(), n, b.c_str());
    return line;
}

std::string format(const char* pattern, const std::string& a, const std::string& b, const std::string& c) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, a.c_str(), b.c_str(), c.c_str());
    return line;
}

std::string day(double date) {
    return platform::shownDateText(date);
}

std::string timeOfDay(double time) {
    return platform::dateTextWith(time, "%H:%M");
}

} // namespace

std::pair<std::string, std::string> sizeSummary(const ExtPar& ext) {
    if (ext.sizeKind == 1)
        return {getCompareText(ext.sizeCompare) + " " + std::to_string(ext.sizeValue) + " " +
                    getMeasureText(ext.sizeMeasure),
                {}};
    if (ext.sizeKind == 2)
        return {
            format("%-7s %6u %s", "between", static_cast<unsigned>(ext.sizeFrom),
                   getMeasureText(ext.fromMeasure)),
            format("%-7s %6u %s", "and", static_cast<unsigned>(ext.sizeTo), getMeasureText(ext.toMeasure))};
    return {"ignored", {}};
}

std::pair<std::string, std::string> dateSummary(const ExtPar& ext) {
    if (ext.dateKind == 1)
        return {format("%s %s %s", getCompareText2(ext.dateCompare), day(ext.date), timeOfDay(ext.time)), {}};
    if (ext.dateKind == 2)
        return {format("%-7s %s %s", "between", day(ext.dateFrom), timeOfDay(ext.timeFrom)),
                format("%-7s %s %s", "and", day(ext.dateTo), timeOfDay(ext.timeTo))};
    return {"ignored", {}};
}

} // namespace ferrant::gui
