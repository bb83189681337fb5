#include "service/update_check.hpp"

#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "service/versions.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::service {
namespace {}  // namespace

Result<std::string> check_update() { return check_update(vendor_settings()); }

Result<std::string> check_update(const VendorSettings& settings) {
    using R = Result<std::string>;
    HttpRequest request;
    request.url = settings.url(products_path);
    auto sent = HttpClient(settings.ca_file).send(request);
    if (!sent) return R::failure(sent.error());
    // The status is not looked at: any answer carrying an array is used.
    const HttpResponse& response = sent.value();
    if (response.body_error) return R::failure(*response.body_error);

    nlohmann::json products;
    try {
        products = nlohmann::json::parse(response.body);
    } catch (const nlohmann::json::exception& e) {
        return R::failure(body_decoding_error(text::json_error_reason(e)));
    }
    if (!products.is_array()) {
        return R::failure(body_decoding_error(std::string("expected a JSON array, found ") + products.type_name()));
    }

    for (const auto& product : products) {
        const auto* title = text::string_member(product, "titleEn");
        if (!title || title->get_ref<const std::string&>() != product_title) continue;

        // Only the first entry with this title counts, complete or not.
        const auto* published = text::string_member(product, "currentVersion");
        if (!published) return R::failure(std::string(version_info_unavailable));
        const auto* download = text::string_member(product, "downloadUrl");
        const auto& version = published->get_ref<const std::string&>();
        if (compare_versions(version, app_version) > 0) {
            std::string text(update_available);
            text += '|';
            text += version;
            text += '|';
            if (download) text += download->get_ref<const std::string&>();
            return R::success(std::move(text));
        }
        return R::success(std::string(up_to_date));
    }
    return R::failure(std::string(version_info_unavailable));
}

std::optional<std::string> update_result_payload(const Result<std::string>& outcome) {
    if (!outcome) return "ERROR|" + outcome.error();
    const std::string& text = outcome.value();
    if (text == up_to_date || text.starts_with(update_available)) return text;
    return std::nullopt;
}

}  // namespace ribbonfall::service
