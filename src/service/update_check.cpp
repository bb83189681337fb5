/*
 * Turns the vendor's product list into an update verdict. check_update fetches the list,
 * listed_product parses it and finds the first entry titled "Ribbonfall", and
 * interpret_products_answer compares its currentVersion with the running version.
 * update_result_payload then turns the outcome into the event text. Error texts from the exchange
 * pass through replace_invalid_utf8.
 */
#include "service/update_check.hpp"

#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "service/versions.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::service {

Result<nlohmann::json> listed_product(std::string_view body) {
    using R = Result<nlohmann::json>;
    auto parsed = text::parse_json(body);
    // The parser's message quotes what it last read, which may be any bytes.
    if (!parsed) return R::failure(text::replace_invalid_utf8(body_decoding_error(parsed.error().display())));
    const nlohmann::json& products = parsed.value();
    if (!products.is_array()) {
        return R::failure(body_decoding_error(std::string("expected a JSON array, found ") + products.type_name()));
    }
    for (const auto& product : products) {
        const auto* title = text::string_member(product, "titleEn");
        // string_member gives nullptr for a titleEn that is missing or not a string, so such
        // entries are skipped.
        if (title && title->get_ref<const std::string&>() == product_title) return R::success(product);
    }
    // A valid array with no matching entry is a success holding JSON null, which callers must tell
    // apart from a product.
    return R::success(nullptr);
}

Result<std::string> interpret_products_answer(std::string_view body, std::string_view running_version) {
    using R = Result<std::string>;
    auto listed = listed_product(body);
    if (!listed) return R::failure(listed.error());
    // Only the first entry with this title counts, complete or not.
    const nlohmann::json& product = listed.value();
    const auto* published = product.is_null() ? nullptr : text::string_member(product, "currentVersion");
    if (!published) return R::failure(std::string(version_info_unavailable));
    const auto& version = published->get_ref<const std::string&>();
    // Only a strictly newer published version counts: "1.2" against a running "1.2.0" compares
    // equal and gives UP_TO_DATE.
    if (compare_versions(version, running_version) > 0) {
        std::string outcome(update_available);
        outcome += '|';
        outcome += version;
        outcome += '|';
        // A downloadUrl that is missing or not a string leaves the last field empty, as in
        // "UPDATE_AVAILABLE|2.0|".
        outcome += text::string_field(product, "downloadUrl");
        return R::success(std::move(outcome));
    }
    return R::success(std::string(up_to_date));
}

Result<std::string> check_update(const VendorSettings& settings) {
    using R = Result<std::string>;
    HttpRequest request;
    request.url = settings.url(products_path);
    auto sent = HttpClient(settings.ca_file).send(request);
    if (!sent) return R::failure(text::replace_invalid_utf8(sent.error().display()));
    // The status is not looked at: any answer carrying an array is used.
    const HttpResponse& response = sent.value();
    if (response.body_error) return R::failure(text::replace_invalid_utf8(*response.body_error));
    return interpret_products_answer(response.body, app_version);
}

std::optional<std::string> update_result_payload(const Result<std::string>& outcome) {
    if (!outcome) return "ERROR|" + text::replace_invalid_utf8(outcome.error().display());
    const std::string& outcome_text = outcome.value();
    if (outcome_text == up_to_date || outcome_text.starts_with(update_available)) {
        return text::replace_invalid_utf8(outcome_text);
    }
    return std::nullopt;
}

}  // namespace ribbonfall::service
