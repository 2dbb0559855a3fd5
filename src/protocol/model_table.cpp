/*
 * Finds a model's row by its identity bytes or its code, in table order. An unknown model gives
 * nullptr, and so does an identity that starts with FF or an empty code, because the search stops
 * at the end row before comparing it.
 */
#include "protocol/model_table.h"

const SModel* FindModelByIdentity(const std::array<std::uint8_t, 4>& abIdentity)
{
    for (const SModel& model : kModelTable) {
        if (model.abIdentity[0] == 0xFF)
            break;
        if (model.abIdentity == abIdentity)
            return &model;
    }
    return nullptr;
}

const SModel* FindModelByCode(std::string_view strCode)
{
    for (const SModel& model : kModelTable) {
        if (model.strCode.empty())
            break;
        if (model.strCode == strCode)
            return &model;
    }
    return nullptr;
}
