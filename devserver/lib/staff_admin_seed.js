'use strict';

const { stableUuid } = require('./ids');

// Staff of the first organisation whose access the owner has to look after: one whose period
// is over, one on a limited period and one switched off. They sign in with one demo password
// (README.md), and are refused as the server refuses such staff.

const DAY = 24 * 60 * 60 * 1000;
const PASSWORD = 'staff-demo-1';

function seedStaffAccess(store) {
    const tenant = store.tenantBySlug('demo');
    const owner = store.usersByEmail('owner@demo.lapidor').find((user) => user.tenantId === tenant.id);
    const now = Date.now();
    const people = [
        { email: 'expired@demo.lapidor', fullName: 'Григорий Бондарь', role: 'MANAGER', accessUntil: new Date(now - 3 * DAY).toISOString() },
        { email: 'trial@demo.lapidor', fullName: 'Марина Левченко', role: 'MANAGER', accessUntil: new Date(now + 20 * DAY).toISOString() },
        { email: 'off@demo.lapidor', fullName: 'Олег Сидоренко', role: 'WORKER', active: false },
    ];
    let passwordHash = null;
    for (const person of people) {
        const user = store.addUser({
            id: stableUuid(`user:demo:${person.email}`),
            tenantId: tenant.id,
            password: PASSWORD,
            passwordHash,
            createdAt: '2025-06-02T09:00:00.000Z',
            ...person,
        });
        passwordHash = user.password;
        if (user.accessUntil) {
            user.accessChangedAt = new Date(now - 10 * DAY).toISOString();
            user.accessChangedBy = owner.id;
            user.accessChangedByName = owner.fullName;
        }
    }
}

module.exports = { seedStaffAccess };
