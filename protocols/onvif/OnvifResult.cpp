#include "protocols/onvif/OnvifResult.h"

#include <utility>

namespace korvane::onvif {

OnvifError MakeOnvifError(OnvifErrorKind kind, std::string text) {
    return {kind, std::move(text)};
}

OnvifError OnvifErrorOf(const transport::HttpError& error) {
    switch (error.kind) {
        case transport::HttpErrorKind::Unreachable:
            return MakeOnvifError(OnvifErrorKind::Unreachable, error.text);
        case transport::HttpErrorKind::Timeout:
            return MakeOnvifError(OnvifErrorKind::Timeout, error.text);
        case transport::HttpErrorKind::TooLarge:
            return MakeOnvifError(OnvifErrorKind::TooLarge, error.text);
        case transport::HttpErrorKind::BadAnswer:
            break;
    }
    return MakeOnvifError(OnvifErrorKind::BadAnswer, error.text);
}

}  // namespace korvane::onvif
