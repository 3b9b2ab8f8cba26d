/*
 * Converts content categories to their stored names and back. Reading searches
 * allContentCategories, so a new category needs an entry there as well as a case in the switch.
 */
#include "app/search/ContentCategory.hpp"

#include "app/model/json/RawValue.hpp"

namespace velmora {

std::string_view rawValue(ContentCategory category) {
    switch (category) {
    case ContentCategory::text:
        return "Text";
    case ContentCategory::code:
        return "Code";
    case ContentCategory::url:
        return "URL";
    case ContentCategory::image:
        return "Image";
    case ContentCategory::file:
        return "File";
    case ContentCategory::password:
        return "Password";
    case ContentCategory::email:
        return "Email";
    case ContentCategory::phone:
        return "Phone";
    case ContentCategory::color:
        return "Color";
    case ContentCategory::command:
        return "Command";
    }
    // Reached only by a value outside the enumerators, as each case returns; such a value is
    // written as text.
    return "Text";
}

template <>
std::optional<ContentCategory> fromRawValue<ContentCategory>(std::string_view raw) {
    return memberWithRawValue<ContentCategory>(allContentCategories, raw);
}

} // namespace velmora
