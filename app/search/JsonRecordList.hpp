#pragma once

#include "app/model/json/JsonCoding.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// JSON arrays of records that have toJson() and fromJson(value, path).
class JsonRecordList {
public:
    JsonRecordList() = delete;

    template <typename Record>
    static Json toJson(const std::vector<Record>& records) {
        Json list = Json::array();
        for (const Record& record : records) list.push_back(record.toJson());
        return list;
    }

    // The compact text of the array; throws what a record's toJson throws.
    template <typename Record>
    static std::string encode(const std::vector<Record>& records) {
        return JsonCoding::encode(toJson(records));
    }

    // Fails as a whole (DecodingError) when any element does not read.
    template <typename Record>
    static std::vector<Record> read(const Json& value, const std::string& path) {
        const Json& array = JsonCoding::readArray(value, path);
        std::vector<Record> records;
        records.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            records.push_back(Record::fromJson(array[i], JsonCoding::elementPath(path, i)));
        }
        return records;
    }

    template <typename Record>
    static std::vector<Record> decode(std::string_view text) {
        return read<Record>(JsonCoding::parse(text), "");
    }
};

} // namespace velmora
