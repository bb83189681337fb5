#include "service/update_check.hpp"

#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "service/versions.hpp"

namespace ribbonfall::service {
namespace {

// nlohmann's messages start with an internal tag such as "[json.exception.parse_error.101] ".
std::string parse_reason(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

const nlohmann::json* string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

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
    return R::failure(body_decoding_error(parse_reason(e)));
  }
  if (!products.is_array()) {
    return R::failure(body_decoding_error(std::string("expected a JSON array, found ") +
                                          products.type_name()));
  }

  for (const auto& product : products) {
    const auto* title = string_member(product, "titleEn");
    if (!title || title->get_ref<const std::string&>() != product_title) continue;

    // Only the first entry with this title counts, complete or not.
    const auto* published = string_member(product, "currentVersion");
    if (!published) return R::failure(std::string(version_info_unavailable));
    const auto* download = string_member(product, "downloadUrl");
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
