// The accessor pairs that name resolution puts into a definition's entries:
// how each family of datums is read from a simulated object into the client's
// layout and written from the client's value into the object. Callers never
// look at a datum's kind; they call the entry's getter and setter.
#pragma once

#include <cstdint>

#include "velalink/services/datadefs/data_definition.hxx"

namespace velalink {

// Simulation variables (variable 142 takes simvar_set_above_ground, 783 simvar_set_inverted).
int simvar_get(ClientSession*, ISimObject*, DataDefinitionEntry*, void* buffer, int32_t* size, int size_query);
int simvar_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count, int32_t* size);
int simvar_set_above_ground(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                            int32_t* size);
int simvar_set_inverted(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                        int32_t* size);
// Global-data values.
int globdata_get(ClientSession*, ISimObject*, DataDefinitionEntry*, void* buffer, int32_t* size, int size_query);
int globdata_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count, int32_t* size);
// AI properties, by their position in kAIPropertyNames.
int ai_property_get(ClientSession*, ISimObject*, DataDefinitionEntry*, void* buffer, int32_t* size, int size_query);
int ai_property_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                    int32_t* size);
// "Initial Position", "Marker State" and "$Plane Alt Above Ground$" (alt_above_ground_set).
int special_datum_get(ClientSession*, ISimObject*, DataDefinitionEntry*, void* buffer, int32_t* size, int size_query);
int special_datum_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                      int32_t* size);
int alt_above_ground_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                         int32_t* size);
// Any other name: looked up by the object at the first access.
int named_property_get(ClientSession*, ISimObject*, DataDefinitionEntry*, void* buffer, int32_t* size,
                       int size_query);
int named_property_set(ClientSession*, ISimObject*, DataDefinitionEntry*, const void* data, uint32_t count,
                       int32_t* size);

constexpr int kAIPropertyCount = 16;
extern const char* const kAIPropertyNames[kAIPropertyCount];
constexpr int kSpecialNameCount = 3;
extern const char* const kSpecialNames[kSpecialNameCount];
enum SpecialDatum { SPECIAL_INITIAL_POSITION = 0, SPECIAL_MARKER_STATE = 1, SPECIAL_ALT_ABOVE_GROUND = 2 };

// The client's value as a 64-bit float, by the entry's type (0 for other types).
double datum_to_double(const DataDefinitionEntry& entry, const void* data);
// Stores a value read as a 64-bit float into buffer by the entry's type; other
// types leave the buffer as it is.
void datum_store_double(const DataDefinitionEntry& entry, double value, void* buffer);
// The size a variable-length text reports: (length rounded down to 4) + 4.
int32_t variable_text_size(uint32_t length);

// Fixed-point forms handed to an object's AI operations.
int64_t latitude_metres_form(double degrees);
int64_t altitude_metres_form(double feet);
uint64_t angle_to_fixed64(double degrees);
uint32_t angle_form(double degrees);

// Writes the airspeed word into the object (0xFFFFFFFE: nothing; 0xFFFFFFFF: its cruise speed).
void set_airspeed(ISimObject* object, uint32_t airspeed);

}  // namespace velalink
