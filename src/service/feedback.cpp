/*
 * Posts feedback JSON to the vendor service. send_feedback first fetches the product list through
 * http_fetch_for_page and takes the id from what listed_product returns. If that lookup fails, its
 * text goes into product_lookup_error and the post still goes out with a null id. feedback_body
 * copies the known string fields into an ordered_json, so keys stay in insertion order; it adds
 * the id only when is_set accepts it and the email only when it is not empty. The whole call fails
 * only when the post itself fails.
 */
#include "service/feedback.hpp"

#include "service/update_check.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::service {

namespace {

bool is_set(const nlohmann::json& id) {
    if (id.is_null()) return false;
    if (id.is_string()) return !id.get_ref<const std::string&>().empty();
    // A numeric id of 0 counts as unset, like null and the empty string; booleans, arrays and
    // objects count as set.
    if (id.is_number()) return id.get<double>() != 0;
    return true;
}

// The product's id; null when the list has no such product.
Result<nlohmann::json> product_id(const VendorSettings& settings) {
    auto listed = http_fetch_for_page(settings, "GET", settings.url(products_path), {}, std::nullopt);
    if (!listed) return Result<nlohmann::json>::failure(listed.error());
    // The status is not looked at: any answer carrying the list is used.
    auto product = listed_product(listed.value().body);
    if (!product) return Result<nlohmann::json>::failure(product.error());
    const nlohmann::json& found = product.value();
    return Result<nlohmann::json>::success(found.is_object() && found.contains("id") ? found["id"] : nullptr);
}

}  // namespace

std::string feedback_body(const nlohmann::json& feedback, const nlohmann::json& product_id) {
    nlohmann::ordered_json body;
    body["feedbackType"] = text::string_field(feedback, "feedbackType");
    body["title"] = text::string_field(feedback, "title");
    body["content"] = text::string_field(feedback, "content");
    if (is_set(product_id)) body["relatedProductId"] = product_id;
    if (std::string email = text::string_field(feedback, "contactEmail"); !email.empty()) body["contactEmail"] = email;
    // Compact output; with error_handler_t::replace, invalid UTF-8 in a field becomes U+FFFD
    // instead of throwing.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<FeedbackSent> send_feedback(const VendorSettings& settings, const nlohmann::json& feedback) {
    FeedbackSent sent;
    nlohmann::json id;
    if (auto looked_up = product_id(settings)) {
        id = std::move(looked_up).value();
    } else {
        sent.product_lookup_error = looked_up.error().display();
    }
    auto posted = http_fetch_for_page(settings, "POST", settings.url(feedback_path),
                                      {{"Content-Type", "application/json"}}, feedback_body(feedback, id));
    if (!posted) return Result<FeedbackSent>::failure(posted.error());
    sent.response = std::move(posted).value();
    return Result<FeedbackSent>::success(std::move(sent));
}

}  // namespace ribbonfall::service
