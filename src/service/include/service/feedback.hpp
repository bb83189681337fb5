#pragma once
// Feedback from the feedback window, sent to the vendor service with the
// program's product id looked up in the service's product list.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"
#include "service/page_http.hpp"
#include "service/settings.hpp"

namespace ribbonfall::service {

struct FeedbackSent {
    PageHttpResponse response;  // the service's answer to the post, whatever its status
    // Why the product id could not be looked up; the feedback went without it.
    std::optional<std::string> product_lookup_error;
};

// The body posted: {"feedbackType", "title", "content", "relatedProductId",
// "contactEmail"} in that order, as JSON.stringify writes it; the id only when
// it is set (not null, "" or 0), the address only when not empty.
std::string feedback_body(const nlohmann::json& feedback, const nlohmann::json& product_id);

// Looks up the product id (its failure noted, not fatal), then posts the
// feedback. An error when the post itself gets no answer. Blocks; meant for a
// background thread.
Result<FeedbackSent> send_feedback(const VendorSettings& settings, const nlohmann::json& feedback);

}  // namespace ribbonfall::service
