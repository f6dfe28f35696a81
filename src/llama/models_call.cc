/*
 * Serves the models call: it fetches /models, turns the body into a model list or a 502 reply, and
 * writes the list inside the answer envelope. The router call uses model_list_or_reply as well, so
 * both follow the same rules.
 */
#include "llama/models_call.h"

#include "llama/address.h"
#include "llama/answer.h"
#include "llama/server_url.h"

namespace slots {

bool model_list_or_reply(std::string_view data, const std::string& endpoint,
                         std::vector<ModelEntry>* models, text::Output& out) {
  // This relies on a non-empty body, as the header requires. A first byte other than '{' or '[' is
  // answered as not JSON before any parse.
  if (data[0] != '{' && data[0] != '[') {
    reply_bad_gateway(out, not_json("/models"), endpoint);
    return false;
  }
  if (!read_model_list(data, models)) {
    std::string message;
    if (!read_error_message(data, &message)) message = "no model list in the response from /models";
    reply_bad_gateway(out, message, endpoint);
    return false;
  }
  return true;
}

void handle_models(const Context& ctx, text::Output& out) {
  const std::string& url = ctx.server;
  const std::string endpoint = models_endpoint(url);
  const Fetched fetched = ctx.fetcher.fetch(endpoint);
  if (!answer_or_reply(fetched, "/models", endpoint, out)) return;
  std::vector<ModelEntry> models;
  if (!model_list_or_reply(fetched.body, endpoint, &models, out)) return;
  text::JsonWriter json(out);
  begin_answer(out, json, endpoint);
  json.key("models");
  write_models(json, models);
  end_answer(out, json);
}

}  // namespace slots
