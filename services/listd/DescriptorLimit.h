#pragma once

// Raises the soft limit of open descriptors to the hard limit, so the
// service can hold as many connections as the host allows; returns the
// soft limit in force afterwards.
unsigned long RaiseDescriptorLimit();
