// The packed text form of records on the wire: JSON text -> UTF-8 -> gzip -> Base64 (padded).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

std::optional<std::string> GzipCompress(std::string_view data);
// Inflates a gzip stream, giving up once the output would pass `max_output` (compression bombs).
std::optional<std::string> GzipDecompress(std::string_view data, std::size_t max_output);

std::string PackText(std::string_view text);
std::optional<std::string> UnpackText(std::string_view packed, std::size_t max_inflated);

// Parses JSON text refusing nesting deeper than `max_depth`; nullopt for anything that is not JSON.
std::optional<nlohmann::json> ParseJsonLimited(std::string_view text, int max_depth);

// A packed record is accepted when it unpacks within the cap to a JSON object. A mech snapshot
// must also hold its mech ("mainUnitData" object), or it cannot be fought.
bool IsPackedJsonObject(std::string_view packed, std::size_t max_inflated);
bool IsPackedMechSnapshot(std::string_view packed, std::size_t max_inflated);

// True when every character is of the Base64 alphabet (or its padding): such text needs no
// escaping inside a JSON string.
bool IsBase64Text(std::string_view text);

}  // namespace server
