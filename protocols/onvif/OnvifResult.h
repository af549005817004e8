#pragma once

#include <string>

#include "protocols/ServiceError.h"
#include "transport/HttpError.h"

namespace korvane::onvif {

// ONVIF's errors are the device service's errors of every protocol that has one.
using OnvifErrorKind = protocols::ServiceErrorKind;
using OnvifError = protocols::ServiceError;
template <class T>
using Result = protocols::ServiceResult<T>;

OnvifError MakeOnvifError(OnvifErrorKind kind, std::string text);
// A failed HTTP request as the device service's error.
OnvifError OnvifErrorOf(const transport::HttpError& error);

}  // namespace korvane::onvif
