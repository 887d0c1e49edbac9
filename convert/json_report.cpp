#include "convert/json_report.h"

#include <nlohmann/json.hpp>

namespace portivo {

namespace {

using Json = nlohmann::ordered_json;

bool IsUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A name, and where it is no UTF-8 its bytes beside it.
void PutName(Json& object, const std::string& key, const std::string& name) {
    object[key] = name;
    if (!IsUtf8(name)) object[key + "_hex"] = Hex(name);
}

std::string Dump(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string ReportLine(const ReportEntry& e) {
    Json line;
    PutName(line, "archive", e.archive);
    PutName(line, "target", e.target);
    line["status"] = e.status;
    line["reason"] = e.reason;
    line["bytes_in"] = e.bytesIn;
    line["bytes_out"] = e.bytesOut;
    line["seconds"] = e.seconds;
    line["verified"] = e.verified ? Json(*e.verified) : Json(nullptr);
    line["original_removed"] = e.originalRemoved;
    return Dump(line);
}

std::string ReportLine(const ReportSummary& s) {
    Json summary;
    summary["total"] = s.total;
    summary["converted"] = s.converted;
    summary["not_converted"] = s.notConverted;
    summary["skipped"] = s.skipped;
    summary["not_tried"] = s.notTried;
    summary["bytes_in"] = s.bytesIn;
    summary["bytes_out"] = s.bytesOut;
    summary["seconds"] = s.seconds;
    summary["start"] = s.start;
    summary["end"] = s.end;
    summary["interrupted"] = s.interrupted ? Json(s.interrupted) : Json(nullptr);
    summary["failure"] = s.failure.empty() ? Json(nullptr) : Json(s.failure);
    Json line;
    line["summary"] = summary;
    return Dump(line);
}

}  // namespace portivo
