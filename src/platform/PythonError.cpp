/*
 * Builds the what() text as "Type: message", or only the message when no type name is given, and
 * keeps each part for the accessors.
 */
#include "PythonEngine.h"

EPythonError::EPythonError(const QString& typeName, const QString& message, const QString& traceback, bool valueError,
                           bool timeout)
    : std::runtime_error((typeName.isEmpty() ? message : typeName + QStringLiteral(": ") + message).toStdString()),
      m_type(typeName),
      m_message(message),
      m_traceback(traceback),
      m_valueError(valueError),
      m_timeout(timeout)
{
}
